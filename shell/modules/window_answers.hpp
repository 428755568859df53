#pragma once

// How the manage getters answer: physical sizes and positions as plain
// objects, monitor records and the theme's name.

#include <optional>

#include "shell/bridge/window_json.hpp"
#include "shell/runtime/window_types.hpp"
#include "shell/support/json_value.hpp"

namespace shell::modules {

using bridge::position_json;
using bridge::size_json;
// {name, size, position, scaleFactor}, in this order; null for none.
support::Json monitor_json(const std::optional<runtime::Monitor>& monitor);
support::Json theme_json(runtime::Theme theme);  // "light" or "dark"

}  // namespace shell::modules
