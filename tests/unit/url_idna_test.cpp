// Runs the web-platform-tests conversion of Unicode's IdnaTestV2 data
// (tests/data/url/IdnaTestV2.json) through the host parser, the way WPT does:
// parse "https://<input>/x" and expect the ASCII host, or failure.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "shell/support/url.hpp"
#include "tests/support/wpt_data.hpp"
#include "tests/support/wpt_suite.hpp"

namespace shell::support {
namespace {

// Code points that would end the host are percent-encoded, so that they
// reach the host parser.
std::string encode_host_ending(const std::string& input) {
  std::string out;
  for (char c : input) {
    switch (c) {
      case ':':
        out += "%3A";
        break;
      case '/':
        out += "%2F";
        break;
      case '?':
        out += "%3F";
        break;
      case '#':
        out += "%23";
        break;
      case '\\':
        out += "%5C";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The first mismatch of one case, or "" when it passes.
std::string run_case(const nlohmann::json& test) {
  auto url = Url::parse("https://" + encode_host_ending(test.at("input")) + "/x");
  if (test.at("output").is_null()) return url ? "parsed, want failure; href " + url->href() : "";
  const std::string want = test.at("output");
  if (!url) return "failed: " + url.error() + "; want " + want;
  if (url->host() != want || url->hostname() != want || url->pathname() != "/x" ||
      url->href() != "https://" + want + "/x") {
    return "href " + url->href() + "; want host " + want;
  }
  return "";
}

// Cases we knowingly do not pass, by input, each with its reason.
// Characters assigned after Unicode 15: ICU 72 treats them as unassigned,
// hence disallowed.
constexpr const char* kNewerUnicode =
    "CJK Extension J ideograph (Unicode 17); ICU 72 has Unicode 15 tables";

const testing::WptTally::Exceptions kExceptions = {
    {"\U0003293120.\u97F3.\uA8661.", kNewerUnicode},
    {"\U00032B9A9\uA369\u17D3.ss", kNewerUnicode},
    {"\U00032B9A9\uA369\u17D3.SS", kNewerUnicode},
};

TEST(UrlIdna, EveryCasePasses) {
  testing::WptTally tally(kExceptions);
  for (const auto& test : testing::load_wpt_json("url/IdnaTestV2.json")) {
    if (test.is_string()) continue;  // comments
    const std::string input = test.at("input");
    if (input.empty()) continue;  // "https:///x" tests the URL parser, not the host parser
    tally.record(input, "input \"" + input + "\"", run_case(test));
  }
  tally.print("IDNA suite");
}

}  // namespace
}  // namespace shell::support
