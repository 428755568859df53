#pragma once

// How the manage getters answer: physical sizes and positions as plain
// objects, monitor records and the theme's name.

#include <optional>

#include "shell/runtime/window_types.hpp"
#include "shell/support/json_value.hpp"

namespace shell::modules {

support::Json size_json(const runtime::PhysicalSize& size);           // {width, height}
support::Json position_json(const runtime::PhysicalPosition& point);  // {x, y}
// {name, size, position, scaleFactor}, in this order; null for none.
support::Json monitor_json(const std::optional<runtime::Monitor>& monitor);
support::Json theme_json(runtime::Theme theme);  // "light" or "dark"

}  // namespace shell::modules
