/*
 * Finds the target window of a request and dispatches on the type of its command: a query reads a
 * value, a window command or a maximize toggle changes the window, and what remains destroys it.
 * Host failures become errors with the runtime prefix, while a missing target has its own text.
 * Changes answer null, as only queries have a value to return.
 */
#include "shell/modules/window_manage.hpp"

#include <type_traits>

#include "shell/modules/window_answers.hpp"
#include "shell/modules/window_icon.hpp"

namespace shell::modules {

namespace {

using runtime::WindowId;
using support::Json;
using support::Result;

support::Error runtime_error(const std::string& text) {
  return support::error(kRuntimeErrorPrefix + text);
}

// Works in two stages: monitor questions are answered by the host directly, and the rest read one
// snapshot of the window's state. A failure to get that snapshot therefore cannot affect a monitor
// query.
Result<Json> query(runtime::Host& host, WindowId window, WindowQuery what) {
  switch (what) {
    case WindowQuery::kCurrentMonitor:
      return monitor_json(host.current_monitor(window));
    case WindowQuery::kPrimaryMonitor:
      return monitor_json(host.primary_monitor());
    case WindowQuery::kAvailableMonitors: {
      Json all = Json::array();
      for (const runtime::Monitor& monitor : host.available_monitors()) {
        all.push_back(monitor_json(monitor));
      }
      return all;
    }
    default:
      break;
  }
  auto state = host.window_state(window);
  if (!state) return runtime_error(state.error());
  switch (what) {
    case WindowQuery::kScaleFactor:
      return Json(state->scale_factor);
    case WindowQuery::kInnerPosition:
      return position_json(state->inner_position);
    case WindowQuery::kOuterPosition:
      return position_json(state->outer_position);
    case WindowQuery::kInnerSize:
      return size_json(state->inner_size);
    case WindowQuery::kOuterSize:
      return size_json(state->outer_size);
    case WindowQuery::kIsFullscreen:
      return Json(state->fullscreen);
    case WindowQuery::kIsMinimized:
      return Json(state->minimized);
    case WindowQuery::kIsMaximized:
      return Json(state->maximized);
    case WindowQuery::kIsFocused:
      return Json(state->focused);
    case WindowQuery::kIsDecorated:
      return Json(state->decorated);
    case WindowQuery::kIsResizable:
      return Json(state->resizable);
    case WindowQuery::kIsMaximizable:
      return Json(state->maximizable);
    case WindowQuery::kIsMinimizable:
      return Json(state->minimizable);
    case WindowQuery::kIsClosable:
      return Json(state->closable);
    case WindowQuery::kIsVisible:
      return Json(state->visible);
    case WindowQuery::kTitle:
      return Json(state->title);
    case WindowQuery::kTheme:
      return theme_json(state->theme);
    // Named instead of covered by a default, so that a compiler checking enum switches can point
    // out a query added later; unanswered, it would yield null.
    case WindowQuery::kCurrentMonitor:
    case WindowQuery::kPrimaryMonitor:
    case WindowQuery::kAvailableMonitors:
      break;  // answered above
  }
  return Json(nullptr);
}

Result<Json> change(runtime::Host& host, WindowId window, const runtime::WindowCommand& command) {
  // Pixels and dimensions are checked before the host sees the icon. The page then reads both
  // prefixes, "runtime error: invalid icon: ...".
  if (const auto* set_icon = std::get_if<runtime::command::SetIcon>(&command)) {
    if (auto checked = check_icon(set_icon->icon); !checked) {
      return runtime_error(checked.error());
    }
  }
  if (auto applied = host.apply(window, command); !applied) return runtime_error(applied.error());
  return Json(nullptr);
}

Result<Json> toggle_maximize(runtime::Host& host, WindowId window, ToggleMaximize toggle) {
  auto state = host.window_state(window);
  if (!state) return runtime_error(state.error());
  // With only_if_resizable set, a window of fixed size is left as it is, even when maximized, and
  // the answer is still a success.
  if (toggle.only_if_resizable && !state->resizable) return Json(nullptr);
  if (state->maximized) return change(host, window, runtime::command::Unmaximize{});
  return change(host, window, runtime::command::Maximize{});
}

}  // namespace

Result<Json> carry_out_manage(runtime::Application& app, const runtime::WindowRecord& caller,
                              const ManageWindow& request) {
  const bool own = !request.label || request.label->empty();
  // The caller is looked up again by id, because its record is a copy and the window may have
  // closed since. An empty label counts as absent and selects the caller too.
  auto target = own ? app.window_by_id(caller.id) : app.window_by_label(*request.label);
  if (!target) return support::error(kWebviewNotFound);

  runtime::Host& host = app.host();
  const WindowId window = target->id;
  return std::visit(
      [&](const auto& command) -> Result<Json> {
        using C = std::decay_t<decltype(command)>;
        // The branches test the exact type held by the request. The last one takes any type not
        // named before it and destroys the window, so a new kind of command needs its own branch
        // above that.
        if constexpr (std::is_same_v<C, WindowQuery>) {
          return query(host, window, command);
        } else if constexpr (std::is_same_v<C, runtime::WindowCommand>) {
          return change(host, window, command);
        } else if constexpr (std::is_same_v<C, ToggleMaximize>) {
          return toggle_maximize(host, window, command);
        } else {
          // The destroyed event, the registry and every page's window list
          // follow from the window's end.
          host.destroy_window(window);
          return Json(nullptr);
        }
      },
      request.command);
}

}  // namespace shell::modules
