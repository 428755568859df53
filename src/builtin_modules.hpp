#pragma once

#include "shell/bridge/bridge.hpp"

namespace shell::app {

// Gives the bridge every built-in module this build permits, beside the
// Event module it has of its own.
void add_builtin_modules(bridge::Bridge& bridge);

}  // namespace shell::app
