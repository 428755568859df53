#pragma once

// One client per user and instance name on Linux. With a session bus the
// client owns the instance name on it and answers one method, Activate; a
// later start finds the name owned and calls that method. Without a session
// bus (or with one that does not answer in time) a lock file in the user's
// runtime folder decides (flock: the kernel lets go when the holder dies,
// whatever the file says) and the holder listens on a Unix socket beside it
// for the one request it takes.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/runtime/host.hpp"

namespace shell::host::gtk {

// The hold's requests arrive on the default main context.
using runtime::InstanceClaim;
using runtime::InstanceHold;
using runtime::kHandoverTimeout;

// Claims `instance` (a valid bus name) for the calling user. `program`
// names the fallback folder for the lock when the user has no private
// runtime folder. `on_activate` runs on the main context for each request.
support::Result<InstanceClaim> claim_instance(const std::string& program,
                                              const std::string& instance,
                                              std::function<void()> on_activate);

// The session bus's address as the environment gives it (the variable, else
// the bus socket in the runtime folder); empty when there is none. No bus is
// ever started for the asking.
std::string session_bus_address();

// The folder for the lock and its socket: $XDG_RUNTIME_DIR when it is a
// folder of this user's that nobody else may enter, else "<program>-<uid>"
// in the temporary folder, made with mode 0700 and checked the same way.
support::Result<std::string> private_runtime_folder(const std::string& program);

// `path` with ".", ".." and doubled separators resolved and every symbolic
// link among the parts that exist followed, so two spellings of one folder
// compare equal even before its last parts are created.
std::string canonical_folder(const std::string& path);

}  // namespace shell::host::gtk
