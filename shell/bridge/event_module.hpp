#pragma once

// The "Event" module: pages listen, unlisten and emit.

#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/module.hpp"
#include "shell/support/main_thread_queue.hpp"

namespace shell::bridge {

class EventModule final : public Module {
 public:
  EventModule(runtime::Application& app, EventHub& hub, std::string listener_registry_name);

  std::string_view name() const override { return "Event"; }
  support::Result<ModuleTask> prepare(const support::JsonInput& message,
                                      const runtime::WindowRecord& caller) override;

 private:
  runtime::Application& app_;
  EventHub& hub_;
  std::string registry_name_;
};

// The texts that refuse a name outside the name rule.
inline constexpr const char* kEventNameText =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
inline constexpr const char* kWindowLabelText =
    "Window label must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

}  // namespace shell::bridge
