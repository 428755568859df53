// The shell's side of one page call on one core: decoding the posted text,
// the invoke key, the remote-access decision, dispatch to a module, the
// module's task and the reply script. Module tasks run inline and replies go
// to a counting sink, so nothing but the bridge's own work is measured.
// Items per second = messages per second.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "shell/bridge/dispatcher.hpp"
#include "shell/bridge/remote_access.hpp"
#include "shell/support/json.hpp"
#include "src/builtin_config.hpp"

namespace {

using namespace shell;

constexpr const char* kKey = "0123456789abcdefghij";

// Answers `ping` with its `value`: the least a module can do.
class EchoModule final : public bridge::Module {
 public:
  std::string_view name() const override { return "Echo"; }
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord&) override {
    const support::JsonInput value = message.member("value");
    if (value.missing()) return value.missing_field();
    return bridge::ModuleTask(
        [value = value.json()](const bridge::Resolver& resolver) { resolver.resolve(value); });
  }
};

class NoCommands final : public bridge::NativeCommands {
 public:
  void call(const std::string& command, const support::Json&, const runtime::WindowRecord&,
            const bridge::Resolver& resolver) override {
    resolver.reject("command " + command + " not found");
  }
};

class CountingSink final : public bridge::PageSink {
 public:
  void run_in_document(runtime::WindowId, runtime::DocumentId, std::string script) override {
    bytes += script.size();
    ++replies;
  }
  std::size_t bytes = 0;
  std::int64_t replies = 0;
};

// What the page API posts for a module call.
std::string module_message(std::uint32_t callback) {
  return R"({"cmd":"bridge","callback":)" + std::to_string(callback) + R"(,"error":)" +
         std::to_string(callback + 1) +
         R"(,"__bridgeModule":"Echo","message":{"cmd":"ping","value":42},)"
         R"("__BRIDGE_INVOKE_KEY__":")" +
         kKey + R"("})";
}

void dispatch(benchmark::State& state, const char* label, const char* address) {
  const auto config = app::build_shell_config({"https://player.example", "player.example"}, {});
  const bridge::RemoteAccessPolicy policy("tivalona://localhost", config.security.remote_access);
  CountingSink sink;
  bridge::Dispatcher dispatcher(bridge::DispatcherParts{
      .invoke_key = kKey,
      .policy = &policy,
      .sink = &sink,
      .run_task = [](std::function<void()> task) { task(); },
      .run_script = [](runtime::WindowId, runtime::DocumentId, const std::string&) {},
      .diagnostics = nullptr,
  });
  EchoModule echo;
  dispatcher.add_module(echo);
  NoCommands native;
  const runtime::WindowRecord window{1, label, address};
  // Distinct callback numbers, as pages draw them, without building texts in
  // the timed loop.
  std::vector<runtime::PageMessage> messages;
  for (std::uint32_t i = 0; i < 64; ++i) {
    messages.push_back({module_message(3'000'000'000u + 2 * i), address, 1});
  }

  std::size_t next = 0;
  for (auto _ : state) {
    dispatcher.receive(window, messages[next], native);
    next = (next + 1) % messages.size();
  }
  if (sink.replies != state.iterations()) state.SkipWithError("a call went unanswered");
  state.SetItemsProcessed(state.iterations());
}

void BM_ModuleCallFromAppPage(benchmark::State& state) {
  dispatch(state, "loader", "tivalona://localhost/loader.html");
}
BENCHMARK(BM_ModuleCallFromAppPage);

void BM_ModuleCallFromPlayerInMain(benchmark::State& state) {
  dispatch(state, "main", "https://player.example/webplayer/");
}
BENCHMARK(BM_ModuleCallFromPlayerInMain);

}  // namespace
