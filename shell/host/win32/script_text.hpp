#pragma once

// Script text for the runtime, which takes a script as a NUL-terminated
// UTF-16 string and would end it at the first NUL character the script
// holds.

#include <string>
#include <string_view>

namespace shell::host::win32 {

// `script` in UTF-16 with each NUL character written as the escape
// \u0000, which means the same wherever a NUL may stand in a script (in
// string, template and regular-expression literals and in comments; a NUL
// after a backslash becomes the escape's own "u0000"). Elsewhere a NUL is a
// syntax error either way.
std::wstring script_to_utf16(std::string_view script);

}  // namespace shell::host::win32
