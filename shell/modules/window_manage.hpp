#pragma once

// Carrying out a manage command on the main thread, which owns the windows.

#include "shell/modules/window_request.hpp"
#include "shell/runtime/application.hpp"
#include "shell/support/json_value.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

inline constexpr const char* kWebviewNotFound = "webview not found: invalid label or it was closed";
inline constexpr const char* kRuntimeErrorPrefix = "runtime error: ";

// Selects the target (`request.label`, or `caller` when it is absent or
// empty) and runs the command there. The answer is the getter's value or
// null; the error is the text the page gets. Main thread only.
support::Result<support::Json> carry_out_manage(runtime::Application& app,
                                                const runtime::WindowRecord& caller,
                                                const ManageWindow& request);

}  // namespace shell::modules
