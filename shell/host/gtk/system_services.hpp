#pragma once

// Monitors, clipboard, the default link handler and starting programs, on
// GTK and GIO. Main thread only.

#include <gdk/gdk.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/runtime/host.hpp"

namespace shell::host::gtk {

std::optional<runtime::Monitor> describe_monitor(GdkMonitor* monitor);
std::vector<runtime::Monitor> all_monitors();
std::optional<runtime::Monitor> primary_monitor();

support::Result<std::string> read_clipboard_text(runtime::ClipboardError* error);
support::Result<void> write_clipboard_text(const std::string& text, runtime::ClipboardError* error);
support::Result<void> open_with_default_handler(const std::string& address);
support::Result<void> start_program(const std::string& program, const std::string& argument);

}  // namespace shell::host::gtk
