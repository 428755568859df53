#pragma once

#include <string_view>

namespace shell::host::win32 {

// The first script of every document (js/host_channel.js): defines
// window.ipc over WebView2's host channel and reports left presses and
// mouse moves.
extern const std::string_view kHostChannelScript;

}  // namespace shell::host::win32
