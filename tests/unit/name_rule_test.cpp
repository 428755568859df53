#include "shell/support/name_rule.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace shell::support {
namespace {

struct NameCase {
  std::string name;
  bool valid;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class NameRuleTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameRuleTest, Verdict) {
  EXPECT_EQ(is_valid_name(GetParam().name), GetParam().valid) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameRuleTest,
    testing::Values(
        // Accepted: the empty name, letters and digits of any script, the four signs.
        NameCase{"", true}, NameCase{"main", true}, NameCase{"loader", true},
        NameCase{"bridge://resize", true}, NameCase{"a-b/c:d_e", true}, NameCase{"-/:_", true},
        NameCase{"Window42", true},
        NameCase{"\xd0\xbf\xd0\xbb\xd0\xb5\xd0\xb5\xd1\x80", true},  // "плеер"
        NameCase{"\xe4\xb8\xad\xe6\x96\x87", true},                  // CJK letters
        NameCase{"\xd9\xa3", true},                                  // Arabic-Indic three (Nd)
        NameCase{"\xe2\x85\xa7", true},                              // Roman numeral eight (Nl)
        NameCase{"\xc2\xbd", true},                                  // vulgar fraction (No)
        NameCase{"\xf0\x9d\x90\x80", true},  // mathematical bold A, outside the BMP
        // Refused: punctuation, spaces, symbols, controls.
        NameCase{"a b", false}, NameCase{"a.b", false}, NameCase{"a'b", false},
        NameCase{"a\"b", false}, NameCase{"a\\b", false}, NameCase{"a\tb", false},
        NameCase{"a+b", false}, NameCase{"a?b", false}, NameCase{std::string("a\0b", 3), false},
        NameCase{"\xc2\xa0", false},          // no-break space
        NameCase{"\xe2\x80\x94", false},      // em dash
        NameCase{"\xf0\x9f\x8e\xb5", false},  // musical note emoji
        // Refused: ill-formed UTF-8.
        NameCase{"ab\xff", false}, NameCase{"\xd0", false},  // truncated sequence
        NameCase{"\xc0\xaf", false},                         // overlong "/"
        NameCase{"\xed\xa0\x80", false},                     // encoded surrogate
        NameCase{"\xf4\x90\x80\x80", false}));               // beyond U+10FFFF

}  // namespace
}  // namespace shell::support
