#pragma once

#include "shell/runtime/window_types.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

// Whether the pixels and the dimensions of an icon agree; the error explains
// why not ("invalid icon: ...").
support::Result<void> check_icon(const runtime::Icon& icon);

}  // namespace shell::modules
