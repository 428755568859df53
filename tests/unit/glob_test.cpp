/*
 * Checks glob_match against tables of pattern, text and expected verdict, one test per row.
 * Together the tables fix the syntax: a star covers any run of characters, slashes included, a
 * question mark covers one character, and sets allow ranges and negation. Matching is
 * case-sensitive and has to cover the whole text. A separate test at the end guards the running
 * time with many stars.
 */
#include "shell/support/glob.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace shell::support {
namespace {

struct GlobCase {
  std::string pattern;
  std::string text;
  bool matches;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of GlobCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const GlobCase& c, std::ostream* os) {
  *os << c.pattern << " ~ " << c.text;
}

class GlobTest : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, Verdict) {
  const auto& c = GetParam();
  EXPECT_EQ(glob_match(c.pattern, c.text), c.matches)
      << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

// A backslash does not escape: the pattern a\* means "a\" followed by anything, so it takes a\bc
// and refuses a*. A dot is a plain dot, unlike in a regular expression.
INSTANTIATE_TEST_SUITE_P(
    Literals, GlobTest,
    testing::Values(GlobCase{"", "", true}, GlobCase{"", "a", false}, GlobCase{"abc", "abc", true},
                    GlobCase{"abc", "ab", false}, GlobCase{"abc", "abcd", false},
                    GlobCase{"abc", "xabc", false}, GlobCase{"abc", "ABC", false},
                    GlobCase{"a\\*", "a\\bc", true}, GlobCase{"a\\*", "a*", false},
                    GlobCase{"a.c", "abc", false}));

// A star may cover nothing, and it must be able to grow after a false start. For *aab on aaab, an
// empty star matches "aa" and then meets a where b is wanted; once the star takes the first a, the
// rest fits.
INSTANTIATE_TEST_SUITE_P(
    Stars, GlobTest,
    testing::Values(GlobCase{"*", "", true}, GlobCase{"*", "any/thing at all", true},
                    GlobCase{"a*", "a", true}, GlobCase{"*c", "abc", true},
                    GlobCase{"*c", "abcd", false}, GlobCase{"a*c", "a/b/c", true},
                    GlobCase{"a*b*c", "axxbyyc", true}, GlobCase{"a*b*c", "axxcyyb", false},
                    GlobCase{"*a*", "bbb", false}, GlobCase{"**", "x", true},
                    GlobCase{"*ab", "aab", true}, GlobCase{"*aab", "aaab", true},
                    GlobCase{"a*a*a*b", "aaaaaaaaaaab", true},
                    GlobCase{"a*a*a*b", "aaaaaaaaaaaa", false}));

INSTANTIATE_TEST_SUITE_P(QuestionMarks, GlobTest,
                         testing::Values(GlobCase{"?", "a", true}, GlobCase{"?", "", false},
                                         GlobCase{"?", "ab", false}, GlobCase{"a?c", "a/c", true},
                                         // One character, not one byte.
                                         GlobCase{"?", "\xd0\xaf", true},
                                         GlobCase{"??", "\xd0\xaf", false},
                                         GlobCase{"?", "\xf0\x9f\x8e\xb5", true},
                                         // A stray byte is one character of its own.
                                         GlobCase{"?", "\xff", true}, GlobCase{"a?", "a\xd0", true},
                                         GlobCase{"\xff", "\xff", true},
                                         GlobCase{"\xfe", "\xff", false}));

// A ] straight after [ or [! is a member, so []] is the set that holds ]. A dash at either edge is
// a plain dash, a reversed range such as z-a holds nothing, and * and ? have no special meaning
// inside. A negated set still needs a character, so [!a] refuses the empty text. Ranges compare
// code points, not bytes: U+0410 to U+042F holds U+0416 but not U+0436.
INSTANTIATE_TEST_SUITE_P(
    Sets, GlobTest,
    testing::Values(
        GlobCase{"[abc]", "b", true}, GlobCase{"[abc]", "d", false}, GlobCase{"[abc]", "", false},
        GlobCase{"[abc]", "ab", false}, GlobCase{"[a-z]", "m", true}, GlobCase{"[a-z]", "M", false},
        GlobCase{"[a-cx-z]", "y", true}, GlobCase{"[a-cx-z]", "d", false},
        GlobCase{"[!a-c]", "d", true}, GlobCase{"[!a-c]", "b", false},
        GlobCase{"[^a-c]", "d", true}, GlobCase{"[^a-c]", "a", false}, GlobCase{"[!a]", "", false},
        GlobCase{"[]]", "]", true}, GlobCase{"[!]]", "]", false}, GlobCase{"[!]]", "a", true},
        GlobCase{"[a-]", "-", true}, GlobCase{"[-a]", "-", true}, GlobCase{"[a-]", "b", false},
        GlobCase{"[z-a]", "m", false}, GlobCase{"[*?]", "*", true}, GlobCase{"[*?]", "x", false},
        GlobCase{"[\xd0\x90-\xd0\xaf]", "\xd0\x96", true},   // А-Я holds Ж
        GlobCase{"[\xd0\x90-\xd0\xaf]", "\xd0\xb6", false},  // but not ж
        GlobCase{"x[0-9]*", "x7/y", true}, GlobCase{"x[0-9]*", "xa7", false}));

// A [ that is never closed stands for itself. This covers [] as well: the ] counts as the first
// member, and no other one follows to close the set.
INSTANTIATE_TEST_SUITE_P(UnclosedSets, GlobTest,
                         testing::Values(GlobCase{"[", "[", true}, GlobCase{"[a", "[a", true},
                                         GlobCase{"[a", "a", false}, GlobCase{"a[!", "a[!", true},
                                         GlobCase{"[]", "[]", true}, GlobCase{"*[", "ab[", true}));

// The scope patterns the HTTP module builds from "https://*/" and "http://*/".
INSTANTIATE_TEST_SUITE_P(HttpScope, GlobTest,
                         testing::Values(GlobCase{"https://*", "https://example.com/a/b?c=d#e",
                                                  true},
                                         GlobCase{"https://*/", "https://example.com/", true},
                                         GlobCase{"https://*/", "https://example.com/x", false},
                                         GlobCase{"https://*/", "https://example.com", false},
                                         GlobCase{"http://*", "https://example.com/", false},
                                         GlobCase{"https://*", "HTTPS://example.com/", false},
                                         GlobCase{"https://*", "ftp://example.com/", false},
                                         GlobCase{"http://*", "file:///etc/passwd", false}));

TEST(Glob, ManyStarsDoNotBacktrackExponentially) {
  // Exponential backtracking would not finish this in any reasonable time.
  const std::string text(20000, 'a');
  std::string pattern;
  for (int i = 0; i < 40; ++i) pattern += "*a";
  // The text has no b, so the last star fails at every position. Going back to earlier stars could
  // not help, since a later start leaves them less text, and a matcher that tries it anyway runs
  // through a huge number of splits.
  EXPECT_FALSE(glob_match(pattern + "*b", text));
  // The same forty pairs match here: they need forty letters, and the final star takes the other
  // 19960.
  EXPECT_TRUE(glob_match(pattern + "*", text));
}

}  // namespace
}  // namespace shell::support
