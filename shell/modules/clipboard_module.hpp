#pragma once

// The "Clipboard" module: the system clipboard as text. Requests from every
// page use it one at a time; the work itself runs on the main thread, which
// owns the clipboard on some platforms.

#include <mutex>

#include "shell/bridge/bridge.hpp"
#include "shell/bridge/module.hpp"

namespace shell::modules {

class ClipboardModule final : public bridge::Module {
 public:
  explicit ClipboardModule(bridge::Bridge& bridge) : bridge_(bridge) {}

  std::string_view name() const override { return "Clipboard"; }
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord& caller) override;

 private:
  bridge::Bridge& bridge_;
  std::mutex service_lock_;
};

}  // namespace shell::modules
