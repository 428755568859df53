/*
 * Compiles patterns and matches them against the start of a text, not its whole length. The tests
 * cover the pattern for addresses to be opened, ill-formed UTF-8, patterns that don't compile and
 * use from several threads. Compilation returns either a regex or an error text.
 */
#include "shell/support/regex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace shell::support {
namespace {

// After the prefix the pattern needs a word character and then at least one more character. In
// `tel:12` the `1` satisfies `\w+` and the `2` satisfies `.+`; `tel:+123` fails because `+` is no
// word character.
constexpr const char* kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

TEST(Regex, ShellOpenPattern) {
  auto regex = Regex::compile(kShellOpenPattern);
  ASSERT_TRUE(regex) << regex.error();
  EXPECT_EQ(regex->pattern(), kShellOpenPattern);
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {
      {"https://ab", true},
      {"https://a", false},  // "\w+" takes the "a", ".+" needs one more
      {"http://ab", true},
      {"https://example.com/path?q=1", true},
      {"mailto:ab", true},
      {"mailto:a", false},
      {"tel:12", true},
      {"tel:+123", false},
      {"ftp://host", false},
      {"host.com", false},
      {"", false},
      {" https://ab", false},                                              // anchored at the start
      {"HTTPS://ab", false},                                               // case-sensitive
      {"https://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80", true},  // https://пример
      {"https://_x", true},
      {"https://-x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(regex->matches_from_start(c.address), c.accepted) << c.address;
  }
}

TEST(Regex, MatchesFromStartNeedNotReachTheEnd) {
  auto regex = Regex::compile("ab");
  ASSERT_TRUE(regex);
  EXPECT_TRUE(regex->matches_from_start("abc"));
  EXPECT_FALSE(regex->matches_from_start("cab"));
  EXPECT_FALSE(regex->matches_from_start("a"));
}

TEST(Regex, IllFormedInputIsNoCrash) {
  auto regex = Regex::compile(R"(^\w.)");
  ASSERT_TRUE(regex);
  EXPECT_TRUE(regex->matches_from_start("a\xff"));  // the stray byte reads as U+FFFD
  // U+FFFD satisfies `.` but not `\w`, so a stray byte in first place fails. The literal is split
  // because `\xffa` would be read as one longer hex escape.
  EXPECT_FALSE(
      regex->matches_from_start("\xff"
                                "a"));
}

TEST(Regex, CompileErrorsAreValues) {
  for (const char* bad : {"(", "[a-", "a{2,1}", "\\"}) {
    auto regex = Regex::compile(bad);
    ASSERT_FALSE(regex) << bad;
    EXPECT_NE(regex.error().find("invalid regular expression"), std::string::npos);
  }
}

TEST(Regex, CopiesShareOneCompiledPatternAcrossThreads) {
  auto compiled = Regex::compile(kShellOpenPattern);
  ASSERT_TRUE(compiled);
  // The threads share this one object by reference, so matching must be const and keep no state
  // that concurrent calls could disturb. It outlives them because they are joined below.
  const Regex regex = *compiled;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&regex, &wrong] {
      for (int i = 0; i < 500; ++i) {
        if (!regex.matches_from_start("https://ab") || regex.matches_from_start("tel:+1")) ++wrong;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace shell::support
