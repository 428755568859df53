/*
 * Checks the encoder and decoder against each other and against fixed texts. Four bytes become
 * five characters, so both sides refuse input that does not fill whole groups.
 */
#include "shell/support/z85.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace shell::support {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The alphabet as ZeroMQ RFC 32 prints it, kept apart from the encoder's copy.
constexpr std::string_view kRfcAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(Z85, KnownVectors) {
  const struct {
    Bytes bytes;
    std::string text;
  } cases[] = {
      {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // the RFC's own
      {{}, ""},
      {{0, 0, 0, 0}, "00000"},
      {{0x01, 0x02, 0x03, 0x04}, "0rJua"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "%nSc0"},
  };
  for (const auto& c : cases) {
    auto encoded = z85_encode(c.bytes);
    ASSERT_TRUE(encoded) << c.text;
    EXPECT_EQ(*encoded, c.text);
    auto decoded = z85_decode(c.text);
    ASSERT_TRUE(decoded) << c.text;
    EXPECT_EQ(*decoded, c.bytes);
  }
}

TEST(Z85, EveryDigitOfTheAlphabet) {
  // Stays below 85 x 85 = 7225, so the value fits the two low bytes and the first three characters
  // remain `0`. The last two run through all pairs of digits: 86 gives 1 and 1, hence `00011`.
  for (std::uint32_t v = 0; v < 85 * 85; ++v) {
    const Bytes bytes{0, 0, static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    std::string expected = "000";
    expected += kRfcAlphabet[v / 85];
    expected += kRfcAlphabet[v % 85];
    auto encoded = z85_encode(bytes);
    ASSERT_TRUE(encoded);
    ASSERT_EQ(*encoded, expected) << v;
    auto decoded = z85_decode(expected);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(*decoded, bytes) << expected;
  }
}

TEST(Z85, EncodeRefusesPartialGroups) {
  for (std::size_t n : {1, 3, 5, 7}) {
    const Bytes bytes(n, 0x41);
    EXPECT_FALSE(z85_encode(bytes)) << n;
  }
}

TEST(Z85, DecodeRefusesMalformedText) {
  // Covers wrong lengths, characters outside the alphabet, and groups too large for 32 bits:
  // `%nSc0` is the highest value, so `%nSc1` overflows, also as a second group.
  for (std::string_view text :
       {"0000", "000000", "Hello Worl", "Hel\"o", "Hel'o", "Hel,o", "Hel;o", "Hel\\o", "Hel_o",
        "Hel`o", "Hel|o", "Hel~o", "Hel\x80o", "%nSc1", "#####", "00000%nSc1"}) {
    EXPECT_FALSE(z85_decode(text)) << text;
  }
}

}  // namespace
}  // namespace shell::support
