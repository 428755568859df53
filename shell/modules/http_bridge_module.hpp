#pragma once

// The "Http" module as pages reach it through the bridge: commands are decoded
// on the main thread, and a request only starts on a pool task; the transfer
// itself runs on the HTTP module's own thread, so slow requests never hold a
// pool thread that other calls need.

#include <string_view>

#include "shell/bridge/module.hpp"
#include "shell/modules/http_module.hpp"

namespace shell::modules {

class HttpBridgeModule final : public bridge::Module {
 public:
  explicit HttpBridgeModule(HttpModuleSettings settings) : http_(std::move(settings)) {}

  std::string_view name() const override { return "Http"; }
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord& caller) override;

 private:
  HttpModule http_;
};

// The module's settings from the shell's configuration.
HttpModuleSettings http_settings_from(const runtime::ShellConfig& config);

}  // namespace shell::modules
