/*
 * Turns what happens in the shell into scripts run in the pages' current documents, and keeps one
 * table per window of what its page listens for. emit() picks its windows by label and does not
 * consult the tables, while route() sends a window event to the pages whose table accepts it. A
 * table is made on first use and dropped when the window's document ends or the window is
 * destroyed, so it stands for one document. tables_mutex_ guards the map of tables; a table's
 * contents have a lock of their own.
 */
#include "shell/bridge/event_hub.hpp"

#include <type_traits>
#include <utility>

#include "shell/bridge/event_scripts.hpp"
#include "shell/bridge/window_json.hpp"
#include "shell/bridge/window_list_scripts.hpp"

namespace shell::bridge {

using support::Json;

EventHub::EventHub(runtime::Application& app, std::string event_dispatch_name)
    : app_(app), dispatch_name_(std::move(event_dispatch_name)) {}

// operator[] inserts a null pointer for an unknown window, which is filled at once, so the result
// is never null. Callers share ownership: a table they hold outlives its removal from the map, and
// comparing pointers tells whether the window still has the same one.
std::shared_ptr<ListenerTable> EventHub::table(runtime::WindowId window) {
  std::lock_guard lock(tables_mutex_);
  auto& table = tables_[window];
  if (!table) table = std::make_shared<ListenerTable>();
  return table;
}

std::string EventHub::delivery_script(const std::string& event,
                                      const std::optional<std::string>& source,
                                      const Json& payload) const {
  return event_delivery_script(dispatch_name_, event, source, payload);
}

support::Result<void> EventHub::deliver(runtime::WindowId window, const std::string& script) {
  // To the document the window shows now: an event is never held over for
  // the page that comes next.
  runtime::Host& host = app_.host();
  return host.evaluate_in_document(window, host.current_document(window), script);
}

support::Result<void> EventHub::emit(const std::optional<std::string>& target,
                                     const std::string& event,
                                     const std::optional<std::string>& source,
                                     const Json& payload) {
  const std::string script = delivery_script(event, source, payload);
  // A target that matches no open window delivers nothing and still counts as success. On a
  // failure the windows already served keep the event and the rest do not get it.
  for (const auto& window : app_.windows()) {
    if (target && window.label != *target) continue;
    if (auto delivered = deliver(window.id, script); !delivered) {
      return delivered;
    }
  }
  return {};
}

// With source "main", a page listening without a target or with target "main" gets the event, one
// with target "side" does not. Delivery errors are dropped so that one unreachable page does not
// keep the event from the others.
void EventHub::route(const runtime::WindowRecord& source, const std::string& event,
                     const Json& payload) {
  const std::string script = delivery_script(event, source.label, payload);
  for (const auto& window : app_.windows()) {
    if (table(window.id)->receives(source.label, event)) (void)deliver(window.id, script);
  }
}

void EventHub::on_window_event(const runtime::WindowRecord& window,
                               const runtime::WindowEvent& event) {
  namespace ev = runtime::event;
  // There is no final else: an event type without a branch here is ignored.
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::Resized>) {
          route(window, "bridge://resize", size_json(e.size));
        } else if constexpr (std::is_same_v<E, ev::Moved>) {
          route(window, "bridge://move", position_json(e.position));
        } else if constexpr (std::is_same_v<E, ev::Focused>) {
          route(window, e.focused ? "bridge://focus" : "bridge://blur", nullptr);
        } else if constexpr (std::is_same_v<E, ev::ScaleChanged>) {
          Json payload = Json::object();
          payload["scaleFactor"] = e.scale_factor;
          payload["size"] = size_json(e.size);
          route(window, "bridge://scale-change", payload);
        } else if constexpr (std::is_same_v<E, ev::ThemeChanged>) {
          route(window, "bridge://theme-changed",
                e.theme == runtime::Theme::kDark ? "dark" : "light");
        } else if constexpr (std::is_same_v<E, ev::FileDrop>) {
          switch (e.kind) {
            case ev::DropKind::kHover:
              route(window, "bridge://file-drop-hover", e.paths);
              break;
            case ev::DropKind::kDrop:
              route(window, "bridge://file-drop", e.paths);
              break;
            case ev::DropKind::kCancelled:
              route(window, "bridge://file-drop-cancelled", nullptr);
              break;
          }
        } else if constexpr (std::is_same_v<E, ev::Destroyed>) {
          // The window has left the registry already: only the others hear it.
          route(window, "bridge://destroyed", nullptr);
          const std::string update = window_destroyed_script(window.label);
          for (const auto& other : app_.windows()) (void)deliver(other.id, update);
          // Locked only now, because route() above takes the same non-recursive mutex through
          // table(); holding it earlier would deadlock.
          std::lock_guard lock(tables_mutex_);
          tables_.erase(window.id);
        } else if constexpr (std::is_same_v<E, ev::DocumentEnded>) {
          // The old document's listeners have no page left to call: a new
          // document starts with none, and a close request is again the
          // shell's to carry out until that document listens for it.
          std::lock_guard lock(tables_mutex_);
          // Only the map's reference goes. A listen still under way holds the old table and
          // notices the change by comparing it with the fresh one.
          tables_.erase(window.id);
        }
      },
      event);
}

bool EventHub::on_close_requested(const runtime::WindowRecord& window) {
  // Only the window's own page, listening with its own label as target,
  // takes the decision over.
  const bool cancel = table(window.id)->has(window.label, "bridge://close-requested");
  // The event goes out whether or not the window closes. A listener without a target hears it too,
  // but does not keep the window open.
  route(window, "bridge://close-requested", nullptr);
  return !cancel;
}

// The window is in the registry by now, so the label list includes it and its own page gets the
// list too. The created event goes to the other windows without a look at their tables, with no
// source label.
void EventHub::on_window_created(const runtime::WindowRecord& window) {
  const auto windows = app_.windows();
  std::vector<std::string> labels;
  for (const auto& w : windows) labels.push_back(w.label);
  const std::string update = windows_created_script(labels);
  Json payload = Json::object();
  payload["label"] = window.label;
  const std::string created = delivery_script("bridge://window-created", std::nullopt, payload);
  for (const auto& other : windows) {
    (void)deliver(other.id, update);
    if (other.id != window.id) (void)deliver(other.id, created);
  }
}

}  // namespace shell::bridge
