/*
 * Turns 16 random bytes into text, either a Z85 key or a UUID; the overloads without a source draw
 * from fill_random.
 */
#include "shell/support/random_ids.hpp"

#include <array>
#include <cstdint>

#include "shell/support/z85.hpp"

namespace shell::support {

Result<std::string> generate_invoke_key(const ByteSource& source) {
  std::array<std::uint8_t, 16> bytes{};
  // The source's own error is dropped in favour of this fixed text.
  if (!source(bytes)) return error("failed to generate invoke key");
  return z85_encode(bytes);
}

Result<std::string> generate_invoke_key() {
  return generate_invoke_key(fill_random);
}

Result<std::string> random_uuid_v4(const ByteSource& source) {
  std::array<std::uint8_t, 16> bytes{};
  if (auto filled = source(bytes); !filled) return std::move(filled).take_error();
  // A byte 0xAB becomes 0x4B, so the 13th hex digit is 4.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 split the 32 digits as 8-4-4-4-12, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0F]);
  }
  return out;
}

Result<std::string> random_uuid_v4() {
  return random_uuid_v4(fill_random);
}

}  // namespace shell::support
