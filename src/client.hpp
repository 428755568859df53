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
// event loop. Returns the process exit status: 0 when the last window is
// gone, 101 after a start-up failure (described on the standard error
// stream).
int run_client(const PlayerService& player, const ClientHooks& hooks = {});

}  // namespace shell::app
