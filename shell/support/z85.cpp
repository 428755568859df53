/*
 * Converts bytes to base-85 text and back in independent groups of 4 bytes and 5 characters. Both
 * directions check the total length first, so their loops can index a full group without further
 * bounds checks. The decoder's lookup table is built at compile time from the alphabet the encoder
 * indexes, which keeps the two in step. Empty input passes the length checks and gives empty
 * output.
 */
#include "shell/support/z85.hpp"

#include <array>

namespace shell::support {
namespace {

constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(kAlphabet.size() == 85);

constexpr std::uint8_t kNotADigit = 0xFF;

// Has 256 entries so that any byte value can be an index; bytes outside the alphabet keep the
// marker.
constexpr std::array<std::uint8_t, 256> make_digit_values() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotADigit);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}

constexpr std::array<std::uint8_t, 256> kDigitValues = make_digit_values();

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return error("Z85 input length must be a multiple of 4");
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                          (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
    char group[5];
    // Remainders come out least significant first, so the group is filled from its end: bytes 0,
    // 0, 0, 86 give 86 % 85 = 1, then 1, hence "00011".
    for (int d = 4; d >= 0; --d) {
      group[d] = kAlphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

Result<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
  if (text.size() % 5 != 0) return error("Z85 text length must be a multiple of 5");
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 5 * 4);
  for (std::size_t i = 0; i < text.size(); i += 5) {
    std::uint64_t value = 0;  // wide enough to see a group above 2^32 - 1
    for (std::size_t d = 0; d < 5; ++d) {
      // The cast matters where char is signed: a byte of 0x80 or above would otherwise become a
      // negative index.
      const std::uint8_t digit = kDigitValues[static_cast<unsigned char>(text[i + d])];
      if (digit == kNotADigit) return error("invalid Z85 character");
      value = value * 85 + digit;
    }
    // Five digits reach 85^5 - 1 = 4437053124, above the 32-bit limit of 4294967295. Without this
    // check the shifts below would drop the excess, and two different texts would decode to the
    // same bytes.
    if (value > 0xFFFFFFFFu) return error("Z85 group out of range");
    for (int shift = 24; shift >= 0; shift -= 8) {
      out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
  }
  return out;
}

}  // namespace shell::support
