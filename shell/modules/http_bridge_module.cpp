/*
 * Splits an HTTP call in two: prepare() decodes the message and returns a task, and running that
 * task hands the command to the HTTP module, whose answer resolves or rejects the page's call.
 */
#include "shell/modules/http_bridge_module.hpp"

#include <memory>
#include <utility>

namespace shell::modules {

support::Result<bridge::ModuleTask> HttpBridgeModule::prepare(const support::JsonInput& message,
                                                              const runtime::WindowRecord&) {
  auto command = decode_http_command(message);
  if (!command) return std::move(command).take_error();
  // Shared, because std::function needs a copyable task.
  auto decoded = std::make_shared<const HttpCommand>(std::move(*command));
  // The task holds a bare `this`, so the module has to outlive the tasks it hands out.
  return bridge::ModuleTask([this, decoded](const bridge::Resolver& resolver) {
    http_.run(*decoded, [resolver](support::Result<HttpModule::Json> answer) {
      if (answer) {
        resolver.resolve(*answer);
      } else {
        resolver.reject(answer.error());
      }
    });
  });
}

HttpModuleSettings http_settings_from(const runtime::ShellConfig& config) {
  HttpModuleSettings settings;
  settings.scope = config.permissions.http_scope;
  settings.fs_scope = config.permissions.fs_scope;
  return settings;
}

}  // namespace shell::modules
