#pragma once

// One client per user and instance name on Linux. The client holds a lock
// file (flock: the kernel lets go when the holder dies, whatever the file
// says) in each folder a start may look in, and listens on a Unix socket
// beside each for the one request it takes; with a session bus it also owns
// the instance name there and answers one method, Activate. A later start
// checks the locks, then the name, so it finds the running client whether
// or not either of them has a bus or a runtime folder (a start from cron or
// over ssh beside one from the desktop session).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The folders for the lock and its socket, in the order a start takes them:
// $XDG_RUNTIME_DIR when it is a folder of this user's that nobody else may
// enter, then "<program>-<uid>" in the temporary folder, made with mode 0700
// and checked the same way, which a start without a runtime folder uses
// too. An error when neither can be used.
support::Result<std::vector<std::string>> lock_folders(const std::string& program);

// `path` with ".", ".." and doubled separators resolved and every symbolic
// link among the parts that exist followed, so two spellings of one folder
// compare equal even before its last parts are created.
std::string canonical_folder(const std::string& path);

}  // namespace shell::host::gtk
