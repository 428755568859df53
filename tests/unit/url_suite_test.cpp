// Runs the web-platform-tests URL parser suite (tests/data/url/
// urltestdata.json): every failure case must fail; every other case must give
// exactly the expected href, origin (when given) and components.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "shell/support/url.hpp"
#include "tests/support/wpt_data.hpp"
#include "tests/support/wpt_suite.hpp"

namespace shell::support {
namespace {

// Compares one expected component; returns a description of the mismatch.
void compare(std::ostringstream& out, const char* name, const std::string& actual,
             const nlohmann::json& expected) {
  if (actual != expected.get<std::string>()) {
    out << "  " << name << ": got \"" << actual << "\", want " << expected.dump() << "\n";
  }
}

// The first mismatch of one case, or "" when it passes.
std::string run_case(const nlohmann::json& test) {
  const std::string input = test.at("input");
  std::optional<Url> base;
  if (!test.at("base").is_null()) {
    auto parsed = Url::parse(test.at("base").get<std::string>());
    if (!parsed) return "base does not parse: " + parsed.error();
    base = *parsed;
  }
  auto url = Url::parse(input, base ? &*base : nullptr);
  if (test.value("failure", false)) {
    return url ? "parsed, want failure; href " + url->href() : "";
  }
  if (!url) return "failed: " + url.error();
  std::ostringstream out;
  compare(out, "href", url->href(), test.at("href"));
  if (test.contains("origin")) compare(out, "origin", url->origin(), test.at("origin"));
  compare(out, "protocol", url->protocol(), test.at("protocol"));
  compare(out, "username", url->username(), test.at("username"));
  compare(out, "password", url->password(), test.at("password"));
  compare(out, "host", url->host(), test.at("host"));
  compare(out, "hostname", url->hostname(), test.at("hostname"));
  compare(out, "port", url->port(), test.at("port"));
  compare(out, "pathname", url->pathname(), test.at("pathname"));
  compare(out, "search", url->search(), test.at("search"));
  compare(out, "hash", url->hash(), test.at("hash"));
  return out.str();
}

// Cases we knowingly do not pass, by input, each with its reason.
const testing::WptTally::Exceptions kExceptions = {};

TEST(UrlSuite, EveryCasePasses) {
  testing::WptTally tally(kExceptions);
  for (const auto& test : testing::load_wpt_json("url/urltestdata.json")) {
    if (test.is_string()) continue;  // comments
    const std::string input = test.at("input");
    const std::string base = test.at("base").is_null() ? "null" : test.at("base");
    tally.record(input, "input \"" + input + "\" base " + base, run_case(test));
  }
  EXPECT_EQ(tally.total(), 891);
  tally.print("URL suite");
}

}  // namespace
}  // namespace shell::support
