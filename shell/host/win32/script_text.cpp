#include "shell/host/win32/script_text.hpp"

#include "shell/host/win32/utf16.hpp"

namespace shell::host::win32 {

std::wstring script_to_utf16(std::string_view script) {
  std::wstring text = to_utf16(script);
  if (text.find(L'\0') == std::wstring::npos) return text;
  std::wstring escaped;
  escaped.reserve(text.size() + 16);
  std::size_t backslashes = 0;  // right before the current character
  for (const wchar_t c : text) {
    if (c == L'\0') {
      // An odd run of backslashes escapes the NUL already: the last one
      // starts the escape written in its place.
      escaped += backslashes % 2 == 1 ? L"u0000" : L"\\u0000";
      backslashes = 0;
      continue;
    }
    backslashes = c == L'\\' ? backslashes + 1 : 0;
    escaped.push_back(c);
  }
  return escaped;
}

}  // namespace shell::host::win32
