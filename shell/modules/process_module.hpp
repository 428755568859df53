#pragma once

// The "Process" module: ends the shell process with a page's exit code.
// Relaunching is refused.

#include "shell/bridge/module.hpp"
#include "shell/runtime/host.hpp"

namespace shell::modules {

class ProcessModule final : public bridge::Module {
 public:
  explicit ProcessModule(runtime::Host& host) : host_(host) {}

  std::string_view name() const override { return "Process"; }
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord& caller) override;

 private:
  runtime::Host& host_;
};

}  // namespace shell::modules
