#pragma once

// The folder the web views keep their profile in: the user's Local AppData
// folder joined with the application identifier.

#include <optional>
#include <string>

#include "shell/support/result.hpp"

namespace shell::host::win32 {

// Nothing when the system cannot name the Local AppData folder; the web
// view runtime then keeps its profile where it would by default.
std::optional<std::wstring> data_folder_for(const std::string& identifier);

// Creates `path` with every missing parent; a folder already there is fine.
// Fails with the system's text for what went wrong.
support::Result<void> create_folder_with_parents(const std::wstring& path);

}  // namespace shell::host::win32
