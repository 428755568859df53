#include "shell/support/glob.hpp"

#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace shell::support {
namespace {

// A code point, or a stray byte lifted above the Unicode range so that it
// equals nothing but itself.
using Char = std::uint32_t;
constexpr Char kStrayByteBase = 0x110000;

std::vector<Char> decode(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int64_t>(utf8.size());
  std::vector<Char> out;
  out.reserve(utf8.size());
  std::int64_t i = 0;
  while (i < length) {
    const std::int64_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out.push_back(kStrayByteBase + bytes[start]);
      i = start + 1;
    } else {
      out.push_back(static_cast<Char>(c));
    }
  }
  return out;
}

struct Range {
  Char low;
  Char high;
};

struct Token {
  enum Kind { kChar, kAny, kStar, kSet } kind;
  Char ch = 0;                // kChar
  std::size_t set_begin = 0;  // kSet: ranges_[set_begin, set_end)
  std::size_t set_end = 0;
  bool negated = false;
};

class CompiledGlob {
 public:
  explicit CompiledGlob(std::string_view pattern) {
    const std::vector<Char> p = decode(pattern);
    std::size_t i = 0;
    while (i < p.size()) {
      if (p[i] == '*') {
        if (tokens_.empty() || tokens_.back().kind != Token::kStar)
          tokens_.push_back({Token::kStar});
        ++i;
      } else if (p[i] == '?') {
        tokens_.push_back({Token::kAny});
        ++i;
      } else if (p[i] == '[' && parse_set(p, i)) {
        // parse_set advanced i past the "]".
      } else {
        tokens_.push_back({Token::kChar, p[i]});
        ++i;
      }
    }
  }

  bool match(const std::vector<Char>& text) const {
    // Two cursors; on a mismatch, go back to the last star and let it swallow
    // one more character. Earlier stars never need revisiting, which keeps
    // the work polynomial.
    std::size_t t = 0;
    std::size_t k = 0;
    std::size_t star = kNone;
    std::size_t star_text = 0;
    while (t < text.size()) {
      if (k < tokens_.size() && tokens_[k].kind == Token::kStar) {
        star = k++;
        star_text = t;
      } else if (k < tokens_.size() && matches_one(tokens_[k], text[t])) {
        ++k;
        ++t;
      } else if (star != kNone) {
        k = star + 1;
        t = ++star_text;
      } else {
        return false;
      }
    }
    while (k < tokens_.size() && tokens_[k].kind == Token::kStar) ++k;
    return k == tokens_.size();
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Reads a set starting at the "[" at p[i]. Returns false, leaving i alone,
  // when no "]" closes it.
  bool parse_set(const std::vector<Char>& p, std::size_t& i) {
    std::size_t j = i + 1;
    const bool negated = j < p.size() && (p[j] == '!' || p[j] == '^');
    if (negated) ++j;
    const std::size_t begin = ranges_.size();
    bool first = true;
    while (j < p.size() && (first || p[j] != ']')) {
      first = false;
      if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
        ranges_.push_back({p[j], p[j + 2]});
        j += 3;
      } else {
        ranges_.push_back({p[j], p[j]});
        ++j;
      }
    }
    if (j >= p.size()) {
      ranges_.resize(begin);
      return false;
    }
    Token token{Token::kSet};
    token.set_begin = begin;
    token.set_end = ranges_.size();
    token.negated = negated;
    tokens_.push_back(token);
    i = j + 1;
    return true;
  }

  bool matches_one(const Token& token, Char c) const {
    switch (token.kind) {
      case Token::kChar:
        return token.ch == c;
      case Token::kAny:
        return true;
      case Token::kSet: {
        bool in = false;
        for (std::size_t r = token.set_begin; r < token.set_end && !in; ++r) {
          in = ranges_[r].low <= c && c <= ranges_[r].high;
        }
        return in != token.negated;
      }
      case Token::kStar:
        break;
    }
    return false;
  }

  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
};

}  // namespace

bool glob_match(std::string_view pattern, std::string_view text) {
  return CompiledGlob(pattern).match(decode(text));
}

}  // namespace shell::support
