#pragma once

// What a page asks of the "Window" module, decoded: create a window, or
// query or change an open one.

#include <optional>
#include <string>
#include <variant>

#include "shell/runtime/window_options.hpp"
#include "shell/runtime/window_types.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

// The manage commands that only read the window or the display.
enum class WindowQuery {
  kScaleFactor,
  kInnerPosition,
  kOuterPosition,
  kInnerSize,
  kOuterSize,
  kIsFullscreen,
  kIsMinimized,
  kIsMaximized,
  kIsFocused,
  kIsDecorated,
  kIsResizable,
  kIsMaximizable,
  kIsMinimizable,
  kIsClosable,
  kIsVisible,
  kTitle,
  kCurrentMonitor,
  kPrimaryMonitor,
  kAvailableMonitors,
  kTheme,
};

// Restore when maximised, else maximise; the double-click form does nothing
// to a window the user may not resize.
struct ToggleMaximize {
  bool only_if_resizable = false;
};
struct CloseWindow {};

using ManageCommand =
    std::variant<WindowQuery, runtime::WindowCommand, ToggleMaximize, CloseWindow>;

struct CreateWebview {
  runtime::WindowOptions options;
};
struct ManageWindow {
  // Absent or empty: the window of the page that asks.
  std::optional<std::string> label;
  ManageCommand command;
};
using WindowRequest = std::variant<CreateWebview, ManageWindow>;

// Decodes the module command object ({"cmd": "createWebview" | "manage",
// "data": {...}}). A command name that is not built in, at either level,
// fails with the decoder's "unknown variant `name`, ..." text.
support::Result<WindowRequest> decode_window_request(const support::JsonInput& message);

}  // namespace shell::modules
