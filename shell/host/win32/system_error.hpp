#pragma once

// The system's own wording for its error codes.

#include <windows.h>

#include <string>

namespace shell::host::win32 {

// The message the system has for `code` (in the user's language, without
// the trailing line break), or "error <code>" when it has none.
std::string system_error_text(DWORD code);

// The same for an HRESULT.
std::string hresult_text(HRESULT result);

}  // namespace shell::host::win32
