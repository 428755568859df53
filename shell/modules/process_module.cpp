/*
 * Decodes a message into an exit code and returns a task that ends the process with it. A
 * malformed or refused command comes back as an error from prepare, before there is a task to run.
 */
#include "shell/modules/process_module.hpp"

#include <cstdint>

#include "shell/modules/module_arguments.hpp"

namespace shell::modules {

namespace {

struct Exit {
  std::int32_t exit_code = 0;
};

support::Result<Exit> decode_command(const support::JsonInput& in) {
  // Both decoders are built on the first call and reused; being static, exit_record can be used in
  // the lambda below without a capture.
  static const auto exit_record = support::JsonRecord<Exit>("Exit").field(
      "exitCode", &Exit::exit_code, argument<std::int32_t>("exitCode"));
  static const auto commands =
      support::JsonUnion<Exit>::internally_tagged("ProcessCommand", "cmd")
          .variant_with("exit", [](const support::JsonInput& c) { return exit_record.decode(c); })
          .variant_with("relaunch", refused<Exit>("process > relaunch"));
  return commands.decode(in);
}

}  // namespace

support::Result<bridge::ModuleTask> ProcessModule::prepare(const support::JsonInput& message,
                                                           const runtime::WindowRecord&) {
  auto command = decode_command(message);
  if (!command) return std::move(command).take_error();
  // The task keeps a reference to the host, which must outlive it, and its own copy of the code.
  runtime::Host& host = host_;
  const int code = command->exit_code;
  // At once: no window is closed first, and the page gets no answer.
  return bridge::ModuleTask([&host, code](const bridge::Resolver&) { host.exit_process(code); });
}

}  // namespace shell::modules
