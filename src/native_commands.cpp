/*
 * Carries out the application's own commands: call picks one by exact name, and its handler
 * decodes the JSON arguments before acting. Unknown names, bad arguments and failed steps are
 * answered by rejecting through the resolver. A script that was handed over resolves with null,
 * whereas a successful exit request goes straight to the host without an answer.
 */
#include "src/native_commands.hpp"

#include "shell/support/json.hpp"

namespace shell::app {

namespace {

constexpr std::string_view kEvaluateJavascript = "evaluate_javascript";
constexpr std::string_view kExitApplication = "exit_application";

// Reads one argument; the failure names the key and the command.
template <class T>
support::Result<T> argument(const support::Json& args, std::string_view command,
                            std::string_view key) {
  // Built up front because both failures below begin with it, so the page sees the key and command
  // whichever check fails.
  const std::string prefix =
      "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  const support::JsonInput in = support::JsonInput(args).member(key);
  // Optional types skip this check, so an absent key reaches the decoder instead of failing here;
  // exit_application relies on that for its exit code.
  if (in.missing() && !support::kIsOptional<T>) {
    return support::error(prefix + "command " + std::string(command) + " missing required key " +
                          std::string(key));
  }
  auto value = support::decode_json<T>(in);
  if (!value) return support::error(prefix + value.error());
  return value;
}

}  // namespace

void NativeCommandTable::call(const std::string& command, const support::Json& args,
                              const runtime::WindowRecord&, const bridge::Resolver& resolver) {
  if (command == kEvaluateJavascript) return evaluate_javascript(args, resolver);
  if (command == kExitApplication) return exit_application(args, resolver);
  resolver.reject("command " + command + " not found");
}

void NativeCommandTable::evaluate_javascript(const support::Json& args,
                                             const bridge::Resolver& resolver) {
  // Arguments are read in order; the first that fails ends the call.
  auto label = argument<std::string>(args, kEvaluateJavascript, "windowLabel");
  if (!label) return resolver.reject(label.error());
  auto payload = argument<std::string>(args, kEvaluateJavascript, "payload");
  if (!payload) return resolver.reject(payload.error());

  // The target is the window named in the arguments, not the caller, whose record call ignores.
  auto window = app_.window_by_label(*label);
  if (!window) return resolver.reject("no window labeled \"" + *label + "\" found");
  // Fire and forget: the script's result and exceptions stay in the page.
  if (auto handed = app_.host().evaluate_script(window->id, *payload); !handed) {
    return resolver.reject(handed.error());
  }
  resolver.resolve(nullptr);
}

void NativeCommandTable::exit_application(const support::Json& args,
                                          const bridge::Resolver& resolver) {
  // Two layers: the outer result fails when decoding fails, which rejects and leaves the process
  // running; the inner optional is empty when no code was given.
  auto code = argument<std::optional<std::int32_t>>(args, kExitApplication, "exitCode");
  if (!code) return resolver.reject(code.error());
  // An exitCode of 3 ends the process with 3, an absent one with 0.
  app_.host().exit_process(code->value_or(0));
}

}  // namespace shell::app
