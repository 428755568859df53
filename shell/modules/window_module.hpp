#pragma once

// The "Window" module: pages create windows and query and change open ones.

#include "shell/bridge/bridge.hpp"
#include "shell/bridge/module.hpp"

namespace shell::modules {

class WindowModule final : public bridge::Module {
 public:
  explicit WindowModule(bridge::Bridge& bridge) : bridge_(bridge) {}

  std::string_view name() const override { return "Window"; }
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord& caller) override;
  std::optional<std::string> refusal_for_unknown(std::string_view command) const override;

 private:
  bridge::Bridge& bridge_;
};

}  // namespace shell::modules
