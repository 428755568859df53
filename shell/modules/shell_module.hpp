#pragma once

// The "Shell" module: opens an address that matches the configured open
// pattern with the system's handler, or with a named program started
// directly (never through a command interpreter). Running programs of any
// other kind, and acting on running ones, is refused.

#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge/bridge.hpp"
#include "shell/bridge/module.hpp"
#include "shell/support/regex.hpp"

namespace shell::modules {

class ShellModule final : public bridge::Module {
 public:
  // Compiles the configured open pattern, once.
  explicit ShellModule(bridge::Bridge& bridge);

  std::string_view name() const override { return "Shell"; }
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord& caller) override;

 private:
  bridge::Bridge& bridge_;
  support::Result<support::Regex> open_pattern_;
};

}  // namespace shell::modules
