#pragma once

// The GTK 3 + WebKitGTK backend of the host seam.

#include <functional>
#include <memory>
#include <string>

#include "shell/runtime/host.hpp"
#include "shell/runtime/shell_config.hpp"

namespace shell::host::gtk {

struct HostSettings {
  // Names the data folder (under the user's data directory) and the program
  // for the window system.
  std::string identifier;
  std::string application_name;
  // Every window's icon unless a page sets another.
  runtime::IconPixels default_icon;
  // The folder of the client's web process extension; empty: beside the
  // program ("page-extension") or where the package installs it.
  std::string page_extension_folder;
  // Told the status just before exit_process() ends the process; any thread.
  std::function<void(int status)> before_exit = {};
};

// Connects to the display; fails with a description when there is none.
// Call on the thread that will run the event loop.
support::Result<std::unique_ptr<runtime::Host>> create_gtk_host(const HostSettings& settings);

}  // namespace shell::host::gtk
