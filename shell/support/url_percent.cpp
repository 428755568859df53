#include "shell/support/url_percent.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "shell/support/url.hpp"

namespace shell::support::url_detail {
namespace {

// One bit per set: bit k of kMembers[b] is set when byte b belongs to the set
// EncodeSet(k). The sets are built on one another as the standard defines
// them, but do not nest in a line ("'" is in the special-query set and not
// in the path set), hence a mask per byte.
using Mask = std::uint16_t;

constexpr Mask bit(EncodeSet s) {
  return static_cast<Mask>(1u << static_cast<unsigned>(s));
}

constexpr std::array<Mask, 256> make_members() {
  std::array<Mask, 256> members{};
  // Set `s` is set `base` plus the bytes of `extra`.
  auto define = [&](EncodeSet s, EncodeSet base, std::string_view extra) {
    for (int b = 0; b < 256; ++b) {
      if (members[b] & bit(base)) members[b] |= bit(s);
    }
    for (char c : extra) members[static_cast<unsigned char>(c)] |= bit(s);
  };
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20 || b > 0x7e) members[b] |= bit(EncodeSet::kC0Control);
  }
  define(EncodeSet::kFragment, EncodeSet::kC0Control, " \"<>`");
  define(EncodeSet::kQuery, EncodeSet::kC0Control, " \"#<>");
  define(EncodeSet::kSpecialQuery, EncodeSet::kQuery, "'");
  define(EncodeSet::kPath, EncodeSet::kQuery, "?^`{}");
  define(EncodeSet::kUserinfo, EncodeSet::kPath, "/:;=@[\\]|");
  define(EncodeSet::kComponent, EncodeSet::kUserinfo, "$%&+,");
  define(EncodeSet::kFormUrlencoded, EncodeSet::kComponent, "!'()~");
  return members;
}

constexpr auto kMembers = make_members();

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return (kMembers[byte] & bit(set)) != 0;
}

void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!in_encode_set(byte, set)) {
    out += static_cast<char>(byte);
    return;
  }
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

void append_encoded(std::string& out, std::string_view bytes, EncodeSet set) {
  for (char c : bytes) append_encoded(out, static_cast<unsigned char>(c), set);
}

bool is_ascii_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_ascii_hex_digit(text[i + 1]) &&
        is_ascii_hex_digit(text[i + 2])) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace shell::support::url_detail

namespace shell::support {

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  using url_detail::EncodeSet;
  std::string out;
  auto encode = [&out](std::string_view text) {
    for (char c : text) {
      if (c == ' ') {
        out += '+';
      } else {
        url_detail::append_encoded(out, static_cast<unsigned char>(c), EncodeSet::kFormUrlencoded);
      }
    }
  };
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    encode(name);
    out += '=';
    encode(value);
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  return url_detail::utf8_decode_lossy(url_detail::percent_decode(text));
}

}  // namespace shell::support
