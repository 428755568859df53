#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/assets/app_protocol.hpp"
#include "shell/runtime/application.hpp"
#include "shell/support/result.hpp"
#include "src/builtin_config.hpp"
#include "src/keeper_client.hpp"

namespace shell::app {

// What the client tells the platform's backend about itself.
struct HostSettings {
  std::string identifier;  // names the data folder
  std::string application_name;
  runtime::IconPixels default_icon;  // every window's icon unless a page sets another
  // Told the status just before the backend ends the process.
  std::function<void(int status)> before_exit = {};
  // The web engine as a whole is gone and cannot come back in this process
  // (WebView2's browser process); main thread.
  std::function<void(const std::string& cause)> engine_lost = {};
};

// Makes the backend of the host seam on the calling (main) thread.
using MakeHost =
    std::function<support::Result<std::unique_ptr<runtime::Host>>(const HostSettings&)>;

// This platform's backend: GTK with WebKitGTK on Linux, Win32 with WebView2
// on Windows (each executable links the one of its platform).
MakeHost platform_host();

// Answers requests to the app origin from the embedded assets, for a
// backend whose app origin is `host_origin`: where that is WebView2's https
// form, each request address is first rewritten to the internal form, and
// an address that is none of ours fails.
runtime::AppRequestHandler app_request_handler(std::string host_origin,
                                               assets::AppProtocolSettings protocol);

// Changes for measuring and testing builds; the client itself uses none.
struct ClientHooks {
  std::function<void(runtime::ShellConfig&)> adjust_config;
  std::function<void(runtime::Application&)> before_run;
};

// The client's main routine: draws the invoke key, builds the configuration
// with the embedded assets and icon, opens the start-up window and runs the
// event loop. When the last window is gone the process ends with status 0
// (or a page ends it with its own status); the call returns only after a
// start-up failure, with 101 (described on the standard error stream), or
// with 0 when a client of the same user and data folder runs already: that
// one comes forward and this start opens no window. `keeper` (null for a
// client started on its own) hears the beats, the log's lines and the end.
int run_client(const PlayerService& player, const MakeHost& make_host,
               const ClientHooks& hooks = {}, KeeperClient* keeper = nullptr);

// The same on this platform's backend.
int run_client(const PlayerService& player, const ClientHooks& hooks = {},
               KeeperClient* keeper = nullptr);

}  // namespace shell::app
