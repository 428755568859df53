#pragma once

#include <string>

#include "shell/runtime/shell_config.hpp"

namespace shell::app {

// The player service this build talks to (a build setting).
struct PlayerService {
  std::string origin;  // "https://host[:port]"
  std::string host;    // the origin's host, lower case
};

// The whole configuration of the client, from constants.
runtime::ShellConfig build_shell_config(const PlayerService& player, runtime::IconPixels icon);

}  // namespace shell::app
