#pragma once

// One running client per user and data folder: what a start does when a
// client of the same data folder runs already, and what the running client
// does when a later start hands over to it. The mechanism that finds the
// running client is the host's (Host::claim_single_instance).

#include <string>

#include "shell/runtime/application.hpp"

namespace shell::runtime {

// Names the client of `identifier` that keeps its profile in `data_folder`:
// the identifier (characters outside letters, digits, "_" and "." made "_")
// followed by ".i" and 16 hex digits of a hash of the folder. Usable as a
// D-Bus well-known name, a file name and a Windows object name. Equal
// folders give equal names; the hash keeps different ones apart.
std::string instance_name(const std::string& identifier, const std::string& data_folder);

// The windows a later start brings forward: the player window once it is on
// screen (shown or minimised), else the start-up window.
struct ForwardWindows {
  std::string player;
  std::string start_window;
};

struct InstanceDecision {
  // False: another client runs for this user and data folder, and this start
  // ends with status 0 without opening a window.
  bool open_windows = true;
  // A line for the standard error stream, or empty.
  std::string note;
};

// Claims the single-instance role for the application's identifier and its
// host's data folder. As the primary, each later start brings `windows`
// forward (restored if minimised, shown, focused). A client that did not
// answer in time keeps the folder to itself: this start ends too. When the
// host has no working mechanism, this start runs on its own.
InstanceDecision claim_single_instance(Application& application, ForwardWindows windows);

// Brings forward the window `windows` names as above; nothing when neither
// is open. Main thread.
void bring_forward(Application& application, const ForwardWindows& windows);

}  // namespace shell::runtime
