// Strict JSON text parser (RFC 8259) with the error texts and positions the
// bridge reports to pages. A position names the byte consumed last when the
// fault was found, or the offending byte itself when the parser only peeked
// at it.

#include <charconv>
#include <cstdint>
#include <exception>
#include <limits>
#include <unordered_map>

#include "shell/support/json_document.hpp"
#include "shell/support/utf8.hpp"

namespace shell::support {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kEndOfHexEscape = "unexpected end of hex escape";
constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// Objects with this many members get a hash index of their keys while they
// are parsed, so that many distinct keys do not cost quadratic time.
constexpr std::size_t kIndexedObjectSize = 16;
// The largest size_t, which no member index can reach.
constexpr std::size_t kNotFound = std::numeric_limits<std::size_t>::max();

using Members = Json::object_t::Container;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Accepts both letter cases, so 'b' and 'B' give 11. The -1 for other characters lets the caller
// test the sign.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Picks the shortest form for the code point: U+20AC falls in the three-byte range and becomes E2
// 82 AC. Surrogates are not checked here, so the caller must have combined or refused them first.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Offsets at which lines begin: "a\nb" gives 0 and 2. The first line begins at 0 even in an empty
// text, and a final newline adds a start equal to the text's length.
std::vector<std::size_t> line_starts_of(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// Recursive descent over one text, with a cursor that moves only forward. The first error unwinds
// the whole parse without restoring pos_ or depth_, so an instance serves for a single run().
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // The text must hold exactly one value, with whitespace allowed around it. For "1 2" the value
  // ends at offset 1, the space is skipped, and the leftover 2 is reported at offset 3.
  Result<JsonDocument> run() {
    Json value;
    JsonMarks marks;
    if (auto r = parse_value(value, marks); !r) return std::move(r).take_error();
    skip_whitespace();
    if (!at_end()) return fail_peek(kTrailingCharacters);
    return JsonDocument(std::move(value), std::move(marks), line_starts_of(text_));
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Reads without a bounds check, so at_end() must have been ruled out first.
  char peek() const { return text_[pos_]; }

  void skip_whitespace() {
    while (!at_end() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) {
      ++pos_;
    }
  }

  // The table of line starts is built only after a successful parse, so an error works its
  // position out from the text itself.
  Error fail_at(std::string_view what, std::size_t offset) const {
    return error(with_position(std::string(what), position_in(text_, offset)));
  }
  // The fault is the byte consumed last.
  Error fail(std::string_view what) const { return fail_at(what, pos_); }
  // The fault is the next byte, not consumed.
  Error fail_peek(std::string_view what) const {
    // One past the cursor is the offset that consuming the byte would have given. The cap keeps it
    // within the text when the input has ended.
    return fail_at(what, std::min(pos_ + 1, text_.size()));
  }

  // Fills the value and its marks side by side. Lists and objects come back here for their items.
  // key_end is left alone, because only parse_object knows the key in front of the value.
  Result<void> parse_value(Json& out, JsonMarks& marks) {
    skip_whitespace();
    if (at_end()) return fail(kEofValue);
    // Taken after the whitespace, so begin is the offset of the value's own first byte.
    marks.begin = pos_;
    Result<void> result;
    switch (peek()) {
      case 'n':
        result = parse_literal("null");
        out = nullptr;
        break;
      case 't':
        result = parse_literal("true");
        out = true;
        break;
      case 'f':
        result = parse_literal("false");
        out = false;
        break;
      case '"': {
        std::string text;
        result = parse_string(text);
        out = std::move(text);
        break;
      }
      case '[':
        result = parse_array(out, marks);
        break;
      case '{':
        result = parse_object(out, marks);
        break;
      default:
        if (peek() != '-' && !is_digit(peek())) return fail_peek(kExpectedValue);
        result = parse_number(out);
        break;
    }
    marks.end = pos_;
    return result;
  }

  // The switch has already matched the first letter. Going letter by letter puts the error on the
  // first wrong one, so "nulx" fails at offset 4. What follows the word is not looked at: in
  // "nullx" the x is left to the caller.
  Result<void> parse_literal(std::string_view word) {
    ++pos_;
    for (char expected : word.substr(1)) {
      if (at_end()) return fail(kEofValue);
      if (text_[pos_++] != expected) return fail(kExpectedIdent);
    }
    return {};
  }

  // Copies plain ASCII in whole runs and stops at a quote, a backslash, a control character or a
  // byte from 0x80 up, each of which needs its own handling. The opening quote must be the next
  // byte.
  Result<void> parse_string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      std::size_t run = pos_;
      while (run < text_.size()) {
        auto c = static_cast<unsigned char>(text_[run]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++run;
      }
      out.append(text_.substr(pos_, run - pos_));
      pos_ = run;
      if (at_end()) return fail(kEofString);
      // Consumed before it is judged, so fail() points at this byte and the helpers start just
      // after it.
      auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c == '"') return {};
      if (c == '\\') {
        if (auto r = parse_escape(out); !r) return r;
      } else if (c < 0x20) {
        return fail(kControlCharacter);
      } else if (auto r = parse_utf8_sequence(c, out); !r) {
        return r;
      }
    }
  }

  // A multi-byte UTF-8 sequence whose lead byte has been consumed. Overlong
  // forms, surrogates and code points past U+10FFFF are refused.
  Result<void> parse_utf8_sequence(unsigned char lead_byte, std::string& out) {
    // The caller has consumed the lead byte, so the sequence began one byte back.
    std::size_t start = pos_ - 1;
    const std::optional<Utf8Lead> lead = utf8_lead(lead_byte);
    if (!lead) return fail(kInvalidCodePoint);
    // The lead byte can narrow the range of the byte after it. After E0, for instance, a byte
    // below A0 would make an overlong form.
    unsigned char low = lead->first_low;
    unsigned char high = lead->first_high;
    for (std::size_t i = 0; i < lead->continuation; ++i) {
      if (at_end()) return fail(kEofString);
      auto c = static_cast<unsigned char>(text_[pos_++]);
      if (c < low || c > high) return fail(kInvalidCodePoint);
      // The narrowed range applies to the first continuation byte; later ones may be anything from
      // 80 to BF.
      low = 0x80;
      high = 0xBF;
    }
    // Copied in one piece after the whole sequence has passed, so a refused sequence adds nothing
    // to the string.
    out.append(text_.substr(start, pos_ - start));
    return {};
  }

  Result<void> parse_escape(std::string& out) {
    if (at_end()) return fail(kEofString);
    switch (text_[pos_++]) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u':
        return parse_unicode_escape(out);
      default:
        return fail(kInvalidEscape);
    }
    return {};
  }

  // Reads exactly four digits: "00e9" builds up as 0, 0, 14, 233. The cursor ends after the fourth
  // digit, or after the first character that is not a hex digit.
  Result<std::uint32_t> parse_hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      if (at_end()) return fail(kEofString);
      int digit = hex_value(text_[pos_++]);
      if (digit < 0) return fail(kInvalidEscape);
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
  }

  // After "\u". Characters outside the basic plane come as a surrogate pair;
  // a surrogate on its own is no character and is refused.
  Result<void> parse_unicode_escape(std::string& out) {
    auto first = parse_hex4();
    if (!first) return std::move(first).take_error();
    std::uint32_t cp = *first;
    // The second half of a pair cannot come first.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(kLoneSurrogate);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      // A leading half must be followed at once by another backslash and u; any other character
      // ends the escape too early.
      for (char expected : {'\\', 'u'}) {
        if (at_end()) return fail(kEofString);
        if (text_[pos_++] != expected) return fail(kEndOfHexEscape);
      }
      auto second = parse_hex4();
      if (!second) return std::move(second).take_error();
      if (*second < 0xDC00 || *second > 0xDFFF) return fail(kLoneSurrogate);
      // Each half carries ten bits. D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200, which is
      // U+1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
    }
    append_utf8(out, cp);
    return {};
  }

  // Integers stay integers while they fit: unsigned when not negative,
  // signed when negative; anything else (and "-0") becomes a double.
  Result<void> parse_number(Json& out) {
    std::size_t start = pos_;
    bool negative = peek() == '-';
    if (negative) ++pos_;
    if (at_end()) return fail(kInvalidNumber);
    char first = text_[pos_++];
    // A leading zero must stand alone before the fraction or exponent, so "01" is refused at the
    // 1.
    if (first == '0') {
      if (!at_end() && is_digit(peek())) return fail_peek(kInvalidNumber);
    } else if (is_digit(first)) {
      while (!at_end() && is_digit(peek())) ++pos_;
    } else {
      return fail(kInvalidNumber);
    }
    // Kept for decimal_magnitude, which needs to know where the whole part stops.
    std::size_t int_end = pos_;
    bool integral = true;
    if (!at_end() && peek() == '.') {
      integral = false;
      ++pos_;
      // "1." at the end of the text counts as cut short, while "1.x" is an invalid number reported
      // at the x.
      if (at_end()) return fail_peek(kEofValue);
      if (!is_digit(peek())) return fail_peek(kInvalidNumber);
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    long exponent = 0;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      integral = false;
      ++pos_;
      bool negative_exponent = false;
      if (!at_end() && (peek() == '+' || peek() == '-')) negative_exponent = text_[pos_++] == '-';
      // at_end() is tested first, which keeps the read in bounds. The digit is consumed here, so
      // the next line looks one byte back for it.
      if (at_end() || !is_digit(text_[pos_++])) return fail(kInvalidNumber);
      exponent = text_[pos_ - 1] - '0';
      while (!at_end() && is_digit(peek())) {
        // Saturates: only the sign of a huge exponent matters below.
        if (exponent < 1'000'000'000) exponent = exponent * 10 + (peek() - '0');
        ++pos_;
      }
      if (negative_exponent) exponent = -exponent;
    }
    const char* begin = text_.data() + start;
    const char* end = text_.data() + pos_;
    if (integral && !negative) {
      // 18446744073709551615 still fits. One more overflows, from_chars reports an error, and
      // control falls through to the double below.
      std::uint64_t value = 0;
      if (std::from_chars(begin, end, value).ec == std::errc{}) {
        out = value;
        return {};
      }
    } else if (integral && std::string_view(begin, end - begin) != "-0") {  // -0 stays a double
      std::int64_t value = 0;
      if (std::from_chars(begin, end, value).ec == std::errc{}) {
        out = value;
        return {};
      }
    }
    double value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range) {
      // from_chars reports numbers too large and too small with the same code, so the decimal size
      // decides. 1e400 gives 1 + 400, above zero, and is refused; 0.001e-400 gives -2 - 400 and
      // becomes zero, keeping its sign.
      if (decimal_magnitude(start + (negative ? 1 : 0), int_end) + exponent > 0) {
        return fail(kNumberOutOfRange);
      }
      value = negative ? -0.0 : 0.0;  // too small to tell from zero
    } else if (ec != std::errc{} || ptr != end) {
      return fail(kInvalidNumber);
    }
    out = value;
    return {};
  }

  // Where the first significant digit stands relative to the decimal point:
  // positive for magnitudes of 1 and above, so out-of-range numbers can be
  // told apart into too large and too small.
  long decimal_magnitude(std::size_t digits_begin, std::size_t int_end) const {
    // Leading zeros carry no size. "120.5" gives 3 from its whole digits; "0.001" has none and
    // gives -2 for the two zeros after the point.
    std::size_t i = digits_begin;
    while (i < int_end && text_[i] == '0') ++i;
    if (i < int_end) return static_cast<long>(int_end - i);
    long zeros = 0;
    // A whole part of zero with no fraction, as in "0e5", has no significant digit to place.
    if (int_end >= text_.size() || text_[int_end] != '.') return 0;
    for (std::size_t j = int_end + 1; j < text_.size() && text_[j] == '0'; ++j) ++zeros;
    return -zeros;
  }

  // Called with the cursor on the opening bracket, and checks the depth before consuming it, so
  // the error names that bracket. Each level is a nested call, so the limit also bounds stack use.
  // The caller lowers depth_ again after the closing bracket.
  Result<void> enter() {
    if (++depth_ > kJsonMaxDepth) return fail_peek(kRecursionLimit);
    ++pos_;
    return {};
  }

  // Before each item of a list or object: whether one follows, or the closing
  // bracket (left unconsumed).
  Result<bool> has_next(bool first, char close, std::string_view eof,
                        std::string_view expected_comma) {
    // On true the cursor stands on the next item's first byte, with the comma already consumed. In
    // "[1,]" the error points at the bracket after the comma. In "[,1]" the first pass returns
    // true, and parse_value then refuses the comma.
    skip_whitespace();
    if (at_end()) return fail_peek(eof);
    if (peek() == close) return false;
    if (!first) {
      if (peek() != ',') return fail_peek(expected_comma);
      ++pos_;
      skip_whitespace();
      if (at_end()) return fail_peek(kEofValue);
      if (peek() == close) return fail_peek(kTrailingComma);
    }
    return true;
  }

  // Expects the cursor on the opening bracket and leaves it after the closing one.
  Result<void> parse_array(Json& out, JsonMarks& marks) {
    if (auto r = enter(); !r) return r;
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    for (bool first = true;; first = false) {
      auto more = has_next(first, ']', kEofList, kExpectedListCommaOrEnd);
      if (!more) return std::move(more).take_error();
      if (!*more) break;
      // The element and its mark are added as a pair before parsing, which keeps their indexes
      // equal. Nested calls write inside these two and do not grow this list, so the references
      // stay valid.
      items.emplace_back();
      marks.items.emplace_back();
      if (auto r = parse_value(items.back(), marks.items.back()); !r) return r;
    }
    ++pos_;
    --depth_;
    return {};
  }

  Result<void> parse_object(Json& out, JsonMarks& marks) {
    if (auto r = enter(); !r) return r;
    out = Json::object();
    // The library's insertion would search the keys again; the index below
    // already knows they are distinct.
    auto& members = static_cast<Members&>(out.get_ref<Json::object_t&>());
    // Stays empty while the object is small, and being empty is itself the signal to search
    // members one by one.
    std::unordered_map<std::string, std::size_t> index;
    for (bool first = true;; first = false) {
      auto more = has_next(first, '}', kEofObject, kExpectedObjectCommaOrEnd);
      if (!more) return std::move(more).take_error();
      if (!*more) break;
      if (peek() != '"') return fail_peek(kKeyMustBeString);
      std::string key;
      if (auto r = parse_string(key); !r) return r;
      // The offset just past the key's closing quote, where errors about the key are placed.
      std::size_t key_end = pos_;
      skip_whitespace();
      if (at_end()) return fail_peek(kEofObject);
      if (peek() != ':') return fail_peek(kExpectedColon);
      ++pos_;
      // Parsed into locals, because the result may become a new member or replace an earlier one.
      Json item;
      JsonMarks item_marks;
      if (auto r = parse_value(item, item_marks); !r) return r;

      std::size_t found = find_key(members, index, key);
      if (found == kNotFound) {
        item_marks.key_end = key_end;
        // Must come before the insertion below: members.size() is still the new member's position,
        // and the key has not been moved away yet.
        if (!index.empty()) index.emplace(key, members.size());
        members.emplace_back(std::move(key), std::move(item));
        marks.items.push_back(std::move(item_marks));
        // The sixteenth member triggers the index, which takes in all the members so far,
        // including that one. Later members are added as they arrive.
        if (index.empty() && members.size() >= kIndexedObjectSize) {
          for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
        }
      } else {
        // The last value wins; the member keeps its first place and key.
        members[found].second = std::move(item);
        // The new marks describe the last value, but key errors keep pointing at the first key,
        // matching the member's kept place.
        item_marks.key_end = marks.items[found].key_end;
        marks.items[found] = std::move(item_marks);
        // Records how many distinct members came before the repeat: {"a":1,"b":2,"a":3} stores 2.
        // A decoder can thus report the repeat in text order.
        marks.repeats.push_back(JsonRepeatedKey{std::move(key), key_end, members.size()});
      }
    }
    ++pos_;
    --depth_;
    return {};
  }

  static std::size_t find_key(const Members& members,
                              const std::unordered_map<std::string, std::size_t>& index,
                              const std::string& key) {
    if (!index.empty()) {
      auto it = index.find(key);
      return it == index.end() ? kNotFound : it->second;
    }
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (members[i].first == key) return i;
    }
    return kNotFound;
  }

  // A view, so the caller's text must stay alive while parsing.
  std::string_view text_;
  // Bytes consumed so far, which is also the offset of the next byte.
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace

// Turns exceptions into an ordinary error result. Such an error has no position, since it is not
// about a particular byte.
Result<JsonDocument> parse_json(std::string_view text) {
  try {
    return Parser(text).run();
  } catch (const std::exception& e) {  // out of memory on a huge text
    return error(e.what());
  }
}

}  // namespace shell::support
