#pragma once

#include "shell/bridge/bridge.hpp"
#include "shell/modules/http_module.hpp"

namespace shell::app {

// Gives the bridge every built-in module this build permits, beside the
// Event module it has of its own.
void add_builtin_modules(bridge::Bridge& bridge);
// The same with the HTTP module's settings given (tests: where requests go,
// where client identifiers come from).
void add_builtin_modules(bridge::Bridge& bridge, modules::HttpModuleSettings http);

}  // namespace shell::app
