#pragma once

// Events between the shell and pages: what each window's page listens to,
// delivery of events to pages, the shell's own window events and the
// close-request protocol.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/bridge/listener_table.hpp"
#include "shell/runtime/application.hpp"
#include "shell/support/json_value.hpp"

namespace shell::bridge {

class EventHub {
 public:
  EventHub(runtime::Application& app, std::string event_dispatch_name);

  // The listener table of a window's page (created on first use).
  std::shared_ptr<ListenerTable> table(runtime::WindowId window);

  // The script that hands one event to a page's dispatch function.
  std::string delivery_script(const std::string& event, const std::optional<std::string>& source,
                              const support::Json& payload) const;

  // Main thread. Delivers to every open window (target none) or to the one
  // labelled `target`; the first delivery that cannot be handed over stops
  // it with that error.
  support::Result<void> emit(const std::optional<std::string>& target, const std::string& event,
                             const std::optional<std::string>& source,
                             const support::Json& payload);

  // Main thread: what the platform reports about a window, as events.
  void on_window_event(const runtime::WindowRecord& window, const runtime::WindowEvent& event);
  // Main thread: true lets the window close at once; false keeps it open
  // because its own page asked to decide.
  bool on_close_requested(const runtime::WindowRecord& window);
  // Main thread, after a window entered the registry.
  void on_window_created(const runtime::WindowRecord& window);

 private:
  // Runs a script of the shell's in the document `window` shows now.
  support::Result<void> deliver(runtime::WindowId window, const std::string& script);
  // Delivers a window event of `source` to every page that listens for it.
  void route(const runtime::WindowRecord& source, const std::string& event,
             const support::Json& payload);

  runtime::Application& app_;
  std::string dispatch_name_;
  std::mutex tables_mutex_;
  std::map<runtime::WindowId, std::shared_ptr<ListenerTable>> tables_;
};

}  // namespace shell::bridge
