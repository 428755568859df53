#pragma once

// A running bridge over a FakeHost: windows, pages posting messages, and the
// answers they get back.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "src/builtin_config.hpp"
#include "src/native_commands.hpp"
#include "tests/support/fake_host.hpp"

namespace shell::testing {

inline constexpr const char* kTestInvokeKey = "0123456789abcdefghij";

// The argument text a reply script hands to the page's callback `callback`,
// or nullopt if `script` is not that callback's reply.
std::optional<std::string> reply_argument_in(const std::string& script, std::uint32_t callback);

class BridgeFixture : public ::testing::Test {
 protected:
  BridgeFixture();

  // Opens a window showing `url` (the app origin's loader page by default).
  runtime::WindowId open(const std::string& label,
                         const std::string& url = "tivalona://localhost/loader.html");

  // Posts a bridge message from `window`'s page with callbacks `callback`
  // and `callback + 1`; `fields` are added to it (a JSON object text).
  void call(runtime::WindowId window, const std::string& cmd, const std::string& fields = "{}",
            std::uint32_t callback = 10);
  void post(runtime::WindowId window, const std::string& text);
  // Posts the module command `message` (a JSON object text) to `module`.
  void call_module(runtime::WindowId window, const std::string& module, const std::string& message,
                   std::uint32_t callback = 10);

  // A module command (a JSON object text) and the text that refuses it.
  struct Refusal {
    std::string message;
    std::string text;
  };
  // Sends each command from `window` to `module` and expects its refusal.
  void expect_refusals(runtime::WindowId window, const std::string& module,
                       const std::vector<Refusal>& refusals);

  // The argument the page's callback `callback` was called with, once the
  // answer arrived (waits for pool work), or nullopt.
  std::optional<std::string> answer(runtime::WindowId window, std::uint32_t callback);
  // The JSON value of the answer to callback / callback + 1.
  std::optional<support::Json> resolved(runtime::WindowId window, std::uint32_t callback = 10);
  std::optional<std::string> rejected(runtime::WindowId window, std::uint32_t callback = 10);

  runtime::ShellConfig config_;
  FakeHost host_;
  runtime::Application app_;
  std::unique_ptr<bridge::Bridge> bridge_;
  app::NativeCommandTable native_;

 private:
  std::uint32_t next_callback_ = 1000;  // above the numbers tests choose
};

}  // namespace shell::testing
