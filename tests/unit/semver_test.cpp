/*
 * Checks that a version text is split into its numbers, pre-release and build parts, that
 * formatting gives back the same text, and that malformed text is an error.
 */
#include "shell/support/semver.hpp"

#include <gtest/gtest.h>

namespace shell::support {
namespace {

TEST(SemVer, ParsesAndFormats) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  } cases[] = {
      {"2.0.7", 2, 0, 7, "", ""},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30-rc.1+build.5", 10, 20, 30, "rc.1", "build.5"},
  };
  for (const auto& c : cases) {
    auto v = SemVer::parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(v->major, c.major);
    EXPECT_EQ(v->minor, c.minor);
    EXPECT_EQ(v->patch, c.patch);
    EXPECT_EQ(v->pre, c.pre);
    EXPECT_EQ(v->build, c.build);
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(SemVer, RejectsMalformedText) {
  // Among these are a leading zero (`02`), an empty identifier between two dots (`a..b`) and a
  // number too large for 64 bits.
  for (const char* text : {"", "2", "2.0", "2.0.", "02.0.7", "2.0.7-", "2.0.7+", "2.x.7", "2.0.7.1",
                           "-1.0.0", "2.0.7-a..b", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(SemVer::parse(text)) << text;
  }
}

}  // namespace
}  // namespace shell::support
