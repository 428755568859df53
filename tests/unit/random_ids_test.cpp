/*
 * Checks the invoke key and the version 4 UUID in two ways. A constant byte source makes the
 * formatted text predictable, and the default source is drawn repeatedly to check form and
 * uniqueness. A failing source shows how each function reports the error.
 */
#include "shell/support/random_ids.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "shell/support/z85.hpp"

namespace shell::support {
namespace {

// Fills every byte with the same value, so the formatting can be checked
// against a fixed expectation.
ByteSource constant(std::uint8_t value) {
  return [value](std::span<std::uint8_t> out) -> Result<void> {
    for (auto& byte : out) byte = value;
    return {};
  };
}

const ByteSource kFailing = [](std::span<std::uint8_t>) -> Result<void> {
  return error("no entropy");
};

TEST(InvokeKey, TwentyZ85CharactersOfSixteenBytes) {
  auto key = generate_invoke_key(constant(0xFF));
  ASSERT_TRUE(key);
  // Sixteen bytes make four groups of four, and Z85 writes each 0xFFFFFFFF as the five characters
  // `%nSc0`.
  EXPECT_EQ(*key, "%nSc0%nSc0%nSc0%nSc0");

  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    auto drawn = generate_invoke_key();
    ASSERT_TRUE(drawn);
    ASSERT_EQ(drawn->size(), 20u);
    auto bytes = z85_decode(*drawn);
    ASSERT_TRUE(bytes) << *drawn;
    EXPECT_EQ(bytes->size(), 16u);
    seen.insert(*drawn);
  }
  EXPECT_EQ(seen.size(), 16u);
}

TEST(InvokeKey, SourceFailureGivesTheStartUpText) {
  auto key = generate_invoke_key(kFailing);
  ASSERT_FALSE(key);
  // The source's own text, "no entropy", is replaced here, whereas the UUID function hands it on
  // unchanged.
  EXPECT_EQ(key.error(), "failed to generate invoke key");
}

TEST(Uuid, VersionAndVariantBitsOverrideTheSource) {
  // Byte 6 keeps its low four bits under the version 4, and byte 8 its low six under the variant
  // bits 10. For 0x5A that gives 0x4A and 0x1A | 0x80 = 0x9A.
  const struct {
    std::uint8_t fill;
    const char* uuid;
  } cases[] = {
      {0x00, "00000000-0000-4000-8000-000000000000"},
      {0xFF, "ffffffff-ffff-4fff-bfff-ffffffffffff"},
      {0x5A, "5a5a5a5a-5a5a-4a5a-9a5a-5a5a5a5a5a5a"},
  };
  for (const auto& c : cases) {
    auto uuid = random_uuid_v4(constant(c.fill));
    ASSERT_TRUE(uuid);
    EXPECT_EQ(*uuid, c.uuid);
  }
}

TEST(Uuid, SystemDrawsHaveTheCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto uuid = random_uuid_v4();
    ASSERT_TRUE(uuid);
    const std::string& u = *uuid;
    ASSERT_EQ(u.size(), 36u);
    for (std::size_t j = 0; j < u.size(); ++j) {
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        EXPECT_EQ(u[j], '-') << u;
      } else {
        EXPECT_TRUE((u[j] >= '0' && u[j] <= '9') || (u[j] >= 'a' && u[j] <= 'f')) << u;
      }
    }
    EXPECT_EQ(u[14], '4') << u;
    EXPECT_NE(std::string_view("89ab").find(u[19]), std::string_view::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST(Uuid, SourceFailureIsPassedOn) {
  auto uuid = random_uuid_v4(kFailing);
  ASSERT_FALSE(uuid);
  EXPECT_EQ(uuid.error(), "no entropy");
}

}  // namespace
}  // namespace shell::support
