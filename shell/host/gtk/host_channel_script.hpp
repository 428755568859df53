#pragma once

#include <string_view>

namespace shell::host::gtk {

// The name of the script message handler pages post to.
inline constexpr std::string_view kChannelName = "ipc";

// The two texts the channel script posts for border resizing; the host
// consumes them and never hands them on.
inline constexpr std::string_view kLeftMouseDown = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr std::string_view kMouseMove = "__WEBVIEW_MOUSE_MOVE__";

// The first script of every document: defines window.ipc over the engine's
// message handler and reports left presses and mouse moves.
extern const char* const kHostChannelScript;

}  // namespace shell::host::gtk
