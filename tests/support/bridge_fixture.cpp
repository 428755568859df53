/*
 * Drives a real bridge as a page would: messages go in through the fake host's delegate, and
 * answers are read back out of the scripts the host collected. A call builds a JSON message with a
 * pair of callback numbers and posts it. answer() then runs the host's queue until a script
 * addressed to one of those numbers turns up. Scripts are searched but not removed, so a callback
 * number used again in the same window finds the older answer first.
 */
#include "tests/support/bridge_fixture.hpp"

#include "shell/support/json.hpp"
#include "src/builtin_modules.hpp"

namespace shell::testing {

BridgeFixture::BridgeFixture()
    : config_(app::build_shell_config({"https://player.example", "player.example"}, {})),
      app_(config_, host_, kTestInvokeKey),
      native_(app_) {
  auto bridge = bridge::Bridge::create(app_, 2);
  EXPECT_TRUE(bridge) << bridge.error();
  bridge_ = std::move(*bridge);
  bridge_->set_native_commands(native_);
  app::add_builtin_modules(*bridge_);
}

runtime::WindowId BridgeFixture::open(const std::string& label, const std::string& url) {
  runtime::WindowOptions options;
  options.label = label;
  options.url = url;
  auto id = bridge_->create_window(options);
  EXPECT_TRUE(id) << id.error();
  // Drops what creating the window ran, so that a test sees only scripts that came later.
  host_.take_scripts(*id);
  return *id;
}

void BridgeFixture::call(runtime::WindowId window, const std::string& cmd,
                         const std::string& fields, std::uint32_t callback) {
  support::Json message = support::Json::parse(fields);
  // Set after `fields` is parsed, so these keys replace any of the same name in it.
  message["cmd"] = cmd;
  message["callback"] = callback;
  // A call takes up two numbers: with 10, success answers to 10 and refusal to 11.
  message["error"] = callback + 1;
  message["__BRIDGE_INVOKE_KEY__"] = kTestInvokeKey;
  post(window, message.dump());
}

void BridgeFixture::call_module(runtime::WindowId window, const std::string& module,
                                const std::string& message, std::uint32_t callback) {
  support::Json fields = support::Json::object();
  fields["__bridgeModule"] = module;
  fields["message"] = support::Json::parse(message);
  call(window, "bridge", fields.dump(), callback);
}

void BridgeFixture::expect_refusals(runtime::WindowId window, const std::string& module,
                                    const std::vector<Refusal>& refusals) {
  for (const Refusal& refusal : refusals) {
    const std::uint32_t callback = next_callback_;
    // Steps past the pair, so 1000 and 1001 are followed by 1002 and 1003 and no refusal is
    // mistaken for the one before.
    next_callback_ += 2;
    call_module(window, module, refusal.message, callback);
    EXPECT_EQ(rejected(window, callback), refusal.text) << module << " " << refusal.message;
  }
}

void BridgeFixture::post(runtime::WindowId window, const std::string& text) {
  host_.delegate()->on_page_message(window, host_.page_message(window, text));
}

std::optional<std::string> reply_argument_in(const std::string& script, std::uint32_t callback) {
  const std::string property = "window['_" + std::to_string(callback) + "']";
  // For callback 10 this is "window['_10'] ? window['_10'](", and the argument starts right after
  // it.
  const std::string marker = property + " ? " + property + "(";
  const auto at = script.find(marker);
  // Searched from the end, so an argument that contains this same text is not cut short.
  const auto end = script.rfind(") : console.warn(");
  if (at == std::string::npos || end == std::string::npos) return std::nullopt;
  const auto start = at + marker.size();
  return script.substr(start, end - start);
}

std::optional<std::string> BridgeFixture::answer(runtime::WindowId window, std::uint32_t callback) {
  std::optional<std::string> found;
  auto look = [&] {
    auto* w = host_.window(window);
    if (!w) return false;
    for (const auto& script : w->scripts) {
      found = reply_argument_in(script, callback);
      if (found) return true;
    }
    return false;
  };
  // Looks before each round of queued work. A missing answer costs the full two seconds, and so
  // does a window that is gone.
  host_.drain_until(look, 2000);
  return found;
}

std::optional<support::Json> BridgeFixture::resolved(runtime::WindowId window,
                                                     std::uint32_t callback) {
  auto text = answer(window, callback);
  if (!text) return std::nullopt;
  return support::Json::parse(*text);
}

std::optional<std::string> BridgeFixture::rejected(runtime::WindowId window,
                                                   std::uint32_t callback) {
  // Reads only the refusal's number: a command that succeeded gives nullopt here, after the wait.
  auto text = answer(window, callback + 1);
  if (!text) return std::nullopt;
  return support::Json::parse(*text).get<std::string>();
}

}  // namespace shell::testing
