/*
 * Both public functions go through message_for and differ only in the fallback format they hand
 * it, used when the system has no message or one made only of spaces and line breaks.
 */
#include "shell/host/win32/system_error.hpp"

#include <cstdio>
#include <memory>

#include "shell/host/win32/utf16.hpp"

namespace shell::host::win32 {

namespace {

struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

std::string message_for(DWORD code, const char* fallback_format) {
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  // FormatMessageW allocates this buffer itself, so it goes back through LocalFree on every
  // return. After a failed call raw is still null and the text is empty.
  std::unique_ptr<wchar_t, LocalFreer> owned(raw);
  std::wstring_view text(raw ? raw : L"", raw ? length : 0);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  if (text.empty()) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, fallback_format, static_cast<unsigned long>(code));
    return buffer;
  }
  return to_utf8(text);
}

}  // namespace

std::string system_error_text(DWORD code) {
  return message_for(code, "error %lu");
}

std::string hresult_text(HRESULT result) {
  return message_for(static_cast<DWORD>(result), "error 0x%08lX");
}

}  // namespace shell::host::win32
