#pragma once

#include <functional>

#include "shell/runtime/application.hpp"
#include "src/shell_config.hpp"

namespace shell::app {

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
// one comes forward and this start opens no window.
int run_client(const PlayerService& player, const ClientHooks& hooks = {});

}  // namespace shell::app
