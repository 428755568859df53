#pragma once

#include <string_view>

namespace shell::host::gtk {

// The two texts the channel script posts for border resizing; the host
// consumes them and never hands them on.
inline constexpr std::string_view kLeftMouseDown = "__WEBVIEW_LEFT_MOUSE_DOWN__";
inline constexpr std::string_view kMouseMove = "__WEBVIEW_MOUSE_MOVE__";

// The first script of every document: reports left presses and mouse moves
// over window.ipc, which the client's web process extension gives every
// document before any script runs.
extern const char* const kHostChannelScript;

}  // namespace shell::host::gtk
