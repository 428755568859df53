/*
 * Checks that random bytes cover the whole buffer they are asked for and that the integer
 * functions build their values from a byte source in a fixed order. Draws from the default source
 * can only be tested for being unlike each other, so exact values come from a counting source
 * passed in.
 */
#include "shell/support/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace shell::support {
namespace {

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(FillRandom, FillsTheWholeBuffer) {
  // More than one getrandom call can return (32 MiB - 1), so the tail is only
  // filled if short reads are continued.
  std::vector<std::uint8_t> big((32u << 20) + 4096, 0);
  // The buffer starts as zeros, so a part that was never written would still be zero at the checks
  // below.
  ASSERT_TRUE(fill_random(big));
  EXPECT_FALSE(all_zero(std::span(big).first(64)));
  EXPECT_FALSE(all_zero(std::span(big).last(64)));

  std::vector<std::uint8_t> a(32, 0), b(32, 0);
  ASSERT_TRUE(fill_random(a));
  ASSERT_TRUE(fill_random(b));
  EXPECT_NE(a, b);

  EXPECT_TRUE(fill_random({}));
}

TEST(RandomIntegers, SystemDrawsDiffer) {
  auto a = random_u64();
  auto b = random_u64();
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  auto c = random_u32();
  auto d = random_u32();
  ASSERT_TRUE(c && d);
  // Two 32-bit draws collide once in four billion; three never do by chance.
  auto e = random_u32();
  ASSERT_TRUE(e);
  EXPECT_FALSE(*c == *d && *d == *e);
}

TEST(RandomIntegers, AssembledBigEndianFromTheSource) {
  ByteSource counting = [](std::span<std::uint8_t> out) -> Result<void> {
    // The count starts again at 1 on each call. Two calls of four bytes would give
    // 0x0102030401020304, so the value expected for u64 also shows that all eight bytes came from
    // one call.
    std::uint8_t next = 1;
    for (auto& byte : out) byte = next++;
    return {};
  };
  auto u32 = random_u32(counting);
  ASSERT_TRUE(u32);
  EXPECT_EQ(*u32, 0x01020304u);
  auto u64 = random_u64(counting);
  ASSERT_TRUE(u64);
  EXPECT_EQ(*u64, 0x0102030405060708u);
}

TEST(RandomIntegers, SourceFailureIsAnErrorValue) {
  ByteSource failing = [](std::span<std::uint8_t>) -> Result<void> {
    return error("entropy pool on holiday");
  };
  auto u32 = random_u32(failing);
  ASSERT_FALSE(u32);
  EXPECT_EQ(u32.error(), "entropy pool on holiday");
  auto u64 = random_u64(failing);
  ASSERT_FALSE(u64);
  EXPECT_EQ(u64.error(), "entropy pool on holiday");
}

}  // namespace
}  // namespace shell::support
