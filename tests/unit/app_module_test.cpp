/*
 * Sends commands to the App module from a window labelled loader and checks the answer filed under
 * each call's callback id. One test covers commands that resolve with configured values, the other
 * those that are rejected with a text.
 */
#include <gtest/gtest.h>

#include "shell/bridge/refusal_texts.hpp"
#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

using AppModuleTest = BridgeFixture;

TEST_F(AppModuleTest, AnswersTheConfiguredNameAndVersionsEveryTime) {
  auto loader = open("loader");
  struct Case {
    const char* cmd;
    const char* answer;
  } cases[] = {
      {"getAppVersion", "2.0.7"},
      {"getAppName", "Тивалона"},
      {"getBridgeVersion", "1.8.2"},
      {"getAppVersion", "2.0.7"},
  };
  // The ids run 10, 12, 14, 16, so the repeated getAppVersion needs an answer of its own.
  std::uint32_t callback = 10;
  for (const auto& c : cases) {
    call_module(loader, "App", std::string(R"({"cmd":")") + c.cmd + R"("})", callback);
    EXPECT_EQ(resolved(loader, callback), support::Json(c.answer)) << c.cmd;
    callback += 2;
  }
}

TEST_F(AppModuleTest, ShowAndHideAreRefusedAndUnknownCommandsGetTheDecodersText) {
  auto loader = open("loader");
  call_module(loader, "App", R"({"cmd":"show"})", 10);
  EXPECT_EQ(rejected(loader, 10), bridge::permission_text("app > show"));
  call_module(loader, "App", R"({"cmd":"hide","extra":1})", 12);
  auto hide = rejected(loader, 12);
  ASSERT_TRUE(hide);
  // rfind from position 0 can match only at the start, which makes this a prefix check; the list
  // that follows is not pinned.
  EXPECT_EQ(hide->rfind("'app > hide' not in the allowlist (", 0), 0u) << *hide;

  call_module(loader, "App", R"({"cmd":"getVersion"})", 14);
  auto unknown = rejected(loader, 14);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->rfind("unknown variant `getVersion`, expected one of `getAppVersion`", 0), 0u)
      << *unknown;
  EXPECT_TRUE(host_.take_scripts(loader).size() == 3);  // nothing else was sent
}

}  // namespace
}  // namespace shell::testing
