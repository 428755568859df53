#pragma once

// UTF-8 inside the program, UTF-16 at every Win32 call. Ill-formed input is
// never undefined behaviour: the lossy forms replace each maximal ill-formed
// part with U+FFFD (the rule the rest of the program decodes by), the strict
// forms refuse it.

#include <optional>
#include <string>
#include <string_view>

namespace shell::host::win32 {

std::wstring to_utf16(std::string_view utf8);
std::optional<std::wstring> to_utf16_strict(std::string_view utf8);

// A lone surrogate is ill-formed UTF-16.
std::string to_utf8(std::wstring_view utf16);
std::optional<std::string> to_utf8_strict(std::wstring_view utf16);

}  // namespace shell::host::win32
