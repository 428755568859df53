/*
 * Parses and serialises the numeric hosts of URLs. For IPv4, ends_in_a_number() decides whether a
 * domain has to be read as an address, and parse_ipv4() then accepts or refuses it. The IPv6
 * parser fills eight 16-bit pieces from left to right, remembers where "::" stood and moves the
 * later pieces to the end once the input is used up. The serialisers write the canonical short
 * forms from the numeric values.
 */
#include "shell/support/url_ip.hpp"

#include <optional>
#include <vector>

#include "shell/support/url_percent.hpp"

namespace shell::support::url_detail {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Splits on "." and drops one empty last part (a trailing dot), unless it is
// the only part.
std::vector<std::string_view> ipv4_parts(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      break;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
  // "1.2.3.4." therefore has four parts, but "1.2.3.4.." keeps an empty fifth. The list is never
  // empty, which parse_ipv4() needs when it computes the index of the last part.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// One part of an IPv4 address. Values saturate above 2^32, which is out of
// range for every caller anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // The prefix selects the radix: "0x1f" is 31 and "010" is 8, while "08" fails because 8 is no
  // octal digit. A bare "0x" has no digits left and counts as 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
  for (char c : input) {
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (is_digit(c) && c - '0' < radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Capping after each digit keeps the next multiplication far below the 64-bit limit, however
    // long the input is.
    if (value > kCap) value = kCap;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  std::string_view last = domain;
  if (!last.empty() && last.back() == '.') {
    if (last.size() == 1) return false;
    last.remove_suffix(1);
  }
  const std::size_t dot = last.rfind('.');
  if (dot != std::string_view::npos) last = last.substr(dot + 1);
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

Result<std::uint32_t> parse_ipv4(std::string_view input) {
  static const char* const kInvalid = "invalid IPv4 address";
  const auto parts = ipv4_parts(input);
  if (parts.size() > 4) return error(kInvalid);
  std::uint64_t numbers[4] = {};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto n = parse_ipv4_number(parts[i]);
    if (!n) return error(kInvalid);
    numbers[i] = *n;
  }
  const std::size_t last = parts.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    if (numbers[i] > 255) return error(kInvalid);
  }
  // The last number fills all bytes that the earlier ones leave. "127.1" has two parts, so the
  // limit is 2^24 and the result is (127 << 24) + 1, or 127.0.0.1.
  if (numbers[last] >= (std::uint64_t{1} << (8 * (5 - parts.size())))) return error(kInvalid);
  std::uint64_t address = numbers[last];
  for (std::size_t i = 0; i < last; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift != 0) out += '.';
  }
  return out;
}

Result<Ipv6Address> parse_ipv6(std::string_view input) {
  static const char* const kInvalid = "invalid IPv6 address";
  Ipv6Address address{};
  std::size_t piece = 0;
  // Index of the first piece after "::", which itself counts as one zero piece; empty while no
  // "::" has been seen.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t k) { return k < n ? input[k] : '\0'; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return error(kInvalid);
    p += 2;
    compress = ++piece;
  }
  while (p < n) {
    if (piece == 8) return error(kInvalid);
    // The colon that ends a piece is consumed with that piece, so a colon here is the second one
    // of "::". Only one "::" is allowed.
    if (input[p] == ':') {
      if (compress) return error(kInvalid);
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // Stops after four digits; a fifth is then refused below as an unexpected character.
    while (length < 4 && p < n && is_ascii_hex_digit(input[p])) {
      value = value * 16 + hex_value(input[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return error(kInvalid);
      // The digits were read as hexadecimal, so go back and read them again as decimal.
      p -= length;
      if (piece > 6) return error(kInvalid);
      int numbers_seen = 0;
      while (p < n) {
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return error(kInvalid);
          }
        }
        if (!is_digit(at(p))) return error(kInvalid);
        std::optional<unsigned> v4;
        while (is_digit(at(p))) {
          const unsigned digit = input[p] - '0';
          if (!v4) {
            v4 = digit;
          } else if (*v4 == 0) {
            // A leading zero is refused: "0" is fine, "01" is not.
            return error(kInvalid);
          } else {
            *v4 = *v4 * 10 + digit;
          }
          if (*v4 > 255) return error(kInvalid);
          ++p;
        }
        // Two numbers share one piece: 192 then 168 gives 0xC0, then 0xC0 * 0x100 + 168 = 0xC0A8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return error(kInvalid);
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon may not end the address; in "1::" another colon still follows.
      if (p >= n) return error(kInvalid);
    } else if (p < n) {
      return error(kInvalid);
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces read after "::" to the end, last one first, leaving zeros in the gap. For
    // "1::2", `compress` is 2 and `piece` is 3, so one swap exchanges pieces 2 and 7.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return error(kInvalid);
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of zero pieces, if at least two long.
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // After an earlier piece its own ":" is already written, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      // Stops on the last zero of the run, as the loop's increment steps past it.
      i += best_length - 1;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (v >> shift) & 0xf;
      // Skips leading zeros but always writes the last digit: 0x00a0 gives "a0" and 0 gives "0".
      if (digit != 0 || started || shift == 0) {
        out += kHex[digit];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  return out;
}

}  // namespace shell::support::url_detail
