#pragma once

// The Win32 backend of the host seam. The web view inside each window comes
// from the factory it is given (WebView2 in the product).

#include <functional>
#include <memory>
#include <string>

#include "shell/host/win32/webview.hpp"
#include "shell/runtime/host.hpp"
#include "shell/runtime/shell_config.hpp"

namespace shell::host::win32 {

// The app scheme's name: the app origin is "https://" + name + ".localhost",
// since the web view cannot serve a scheme of its own, and requests to
// "https://" + name + ".*" are offered to the shell.
inline constexpr const char* kAppScheme = "tivalona";

struct HostSettings {
  // Names the data folder (under the user's Local AppData folder).
  std::string identifier;
  std::string application_name;
  // Every window's icon unless a page sets another.
  runtime::IconPixels default_icon;
  // Makes the web view of each window.
  WebviewFactory webview_factory;
  // Told the status just before exit_process() ends the process; any thread.
  std::function<void(int status)> before_exit = {};
  // The web view runtime as a whole is gone (see WebviewOptions); main thread.
  std::function<void(const std::string& cause)> runtime_lost = {};
};

// Sets up the calling thread as the main thread: per-monitor DPI awareness,
// OLE, the window classes and the queue other threads post to. Call on the
// thread that will run the event loop.
support::Result<std::unique_ptr<runtime::Host>> create_win32_host(const HostSettings& settings);

}  // namespace shell::host::win32
