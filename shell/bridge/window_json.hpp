#pragma once

// Physical sizes and positions as pages receive them: plain objects, in
// window events and in the answers of the window getters alike.

#include "shell/runtime/window_types.hpp"
#include "shell/support/json_value.hpp"

namespace shell::bridge {

support::Json size_json(const runtime::PhysicalSize& size);           // {width, height}
support::Json position_json(const runtime::PhysicalPosition& point);  // {x, y}

}  // namespace shell::bridge
