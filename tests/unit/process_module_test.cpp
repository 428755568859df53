/*
 * Sends messages to the `Process` module from a window and looks at the host on the other side. A
 * valid exit shows up as the host's exit status and leaves no script for the page, while a refused
 * message is answered with its exact text and sets no status.
 */
#include <gtest/gtest.h>

#include <climits>

#include "shell/bridge/refusal_texts.hpp"
#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

using ProcessModuleTest = BridgeFixture;

TEST_F(ProcessModuleTest, ExitEndsTheProcessWithTheGivenCodeAndNeverAnswers) {
  // Both ends of i32 go through; one past the upper end, 2147483648, is refused in the next test.
  for (int code : {3, 0, -1, INT_MAX, INT_MIN}) {
    auto loader = open("loader");
    // Without the reset, the wait below would end at once on the code from the previous round.
    host_.exit_status.reset();
    call_module(loader, "Process", R"({"cmd":"exit","exitCode":)" + std::to_string(code) + "}");
    host_.drain_until([&] { return host_.exit_status_seen().has_value(); });
    EXPECT_EQ(host_.exit_status_seen(), code);
    // Runs what is still queued after the exit, so that a late answer would be caught too.
    host_.drain();
    EXPECT_TRUE(host_.take_scripts(loader).empty()) << "the page was answered";
    host_.destroy_window(loader);
  }
}

TEST_F(ProcessModuleTest, RefusedExitsLeaveTheProcessRunning) {
  auto loader = open("loader");
  expect_refusals(
      loader, "Process",
      {
          {R"({"cmd":"exit"})", "missing field `exitCode`"},
          {R"({"cmd":"exit","exitCode":null})",
           "invalid type: null, expected i32 in field `exitCode`"},
          {R"({"cmd":"exit","exitCode":"3"})",
           R"(invalid type: string "3", expected i32 in field `exitCode`)"},
          {R"({"cmd":"exit","exitCode":2147483648})",
           "invalid value: integer `2147483648`, expected i32 in field `exitCode`"},
          {R"({"cmd":"exit","exitCode":1.5})",
           "invalid type: floating point `1.5`, expected i32 in field `exitCode`"},
          {R"({"cmd":"relaunch"})", bridge::permission_text("process > relaunch")},
          {R"({"cmd":"restart"})", "unknown variant `restart`, expected `exit` or `relaunch`"},
      });
  EXPECT_FALSE(host_.exit_status_seen().has_value());
}

}  // namespace
}  // namespace shell::testing
