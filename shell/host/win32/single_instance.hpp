#pragma once

// One client per user session and instance name on Windows. A named mutex in
// the session's namespace decides: the system lets go of it when its holder
// ends, however it ends, so a crashed client never blocks a start. The
// holder keeps a message-only window named after the instance; a later start
// finds it and sends it the one request it takes, to come forward.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/runtime/host.hpp"
#include "shell/support/result.hpp"

namespace shell::host::win32 {

// The hold's requests arrive through the calling thread's message loop.
using runtime::InstanceClaim;
using runtime::InstanceHold;
using runtime::kHandoverTimeout;

// Claims `instance` (letters, digits, "_" and "." only) for the calling
// user's session. `on_activate` runs on the calling thread for each request,
// after the request has been answered.
support::Result<InstanceClaim> claim_instance(const std::string& instance,
                                              std::function<void()> on_activate,
                                              std::chrono::milliseconds timeout = kHandoverTimeout);

}  // namespace shell::host::win32
