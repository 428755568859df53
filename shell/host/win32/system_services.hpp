#pragma once

// Monitors, the clipboard, the default link handler and starting programs.
// Main thread only.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/runtime/host.hpp"

namespace shell::host::win32 {

std::optional<runtime::Monitor> describe_monitor(HMONITOR monitor);
std::vector<runtime::Monitor> all_monitors();
std::optional<runtime::Monitor> primary_monitor();

// `owner` is the window the clipboard is opened for; it becomes the
// clipboard's owner on a write.
support::Result<std::string> read_clipboard_text(HWND owner, runtime::ClipboardError* error);
support::Result<void> write_clipboard_text(HWND owner, const std::string& text,
                                           runtime::ClipboardError* error);

support::Result<void> open_with_default_handler(const std::string& address);
support::Result<void> start_program(const std::string& program, const std::string& argument);

// `argument` quoted so that the parsing rules of CommandLineToArgvW and of
// the C runtime give it back unchanged as one argument.
std::wstring quote_argument(std::wstring_view argument);

// The program file `name` stands for: a name with a folder in it as it is,
// else the first match on the PATH folders (".exe" added to a name without
// an extension). Nothing when there is none.
std::optional<std::wstring> find_program(std::wstring_view name);

}  // namespace shell::host::win32
