#pragma once

// A client that cannot start (status 101) says why on standard error. A
// keeper started from Explorer or the Start menu has none, so a person
// would see nothing: there the keeper shows the same text in a message box.

#include <windows.h>

#include <string>
#include <string_view>

#include "keeper/core/supervisor.hpp"
#include "shell/host/win32/utf16.hpp"

namespace shell::keeper {

// Passes every line on and keeps the last one the client wrote (or the
// keeper's own alert): the start-up text, when the client ends with 101.
class LastLineJournal final : public Journal {
 public:
  explicit LastLineJournal(Journal& next) : next_(next) {}

  void client_line(std::string_view text) override;
  void note(std::string_view text) override { next_.note(text); }
  void alert(std::string_view text) override;

  const std::string& last_line() const { return last_line_; }

 private:
  Journal& next_;
  std::string last_line_;
};

namespace startup_failure_detail {

// The page the installer names for the runtime too.
constexpr wchar_t kWebView2Page[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";
constexpr wchar_t kWebView2Client[] =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

inline bool names_a_version(HKEY root, const std::wstring& key, DWORD view) {
  wchar_t version[64] = {};
  DWORD size = sizeof version;
  if (RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ | view, nullptr, version, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::wstring_view text(version);
  return !text.empty() && text != L"0.0.0.0";
}

}  // namespace startup_failure_detail

inline void LastLineJournal::client_line(std::string_view text) {
  last_line_ = text;
  next_.client_line(text);
}

inline void LastLineJournal::alert(std::string_view text) {
  last_line_ = text;
  next_.alert(text);
}

// Whether this process has a standard error someone could read: a
// console, a file or a pipe.
inline bool has_standard_error() {
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (!errors || errors == INVALID_HANDLE_VALUE) return false;
  // A handle value the process does not hold (left by a starter that
  // closed it) is as good as none.
  SetLastError(NO_ERROR);
  return GetFileType(errors) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// Whether some WebView2 runtime is installed, checked as Microsoft
// documents it (the runtime's client key names its version).
inline bool webview2_runtime_installed() {
  const std::wstring machine =
      std::wstring(L"SOFTWARE\\") + startup_failure_detail::kWebView2Client;
  const std::wstring user = std::wstring(L"Software\\") + startup_failure_detail::kWebView2Client;
  using startup_failure_detail::names_a_version;
  return names_a_version(HKEY_LOCAL_MACHINE, machine, RRF_SUBKEY_WOW6432KEY) ||
         names_a_version(HKEY_LOCAL_MACHINE, machine, RRF_SUBKEY_WOW6464KEY) ||
         names_a_version(HKEY_CURRENT_USER, user, 0);
}

// The box's text: `line` as the client wrote it, after words a shop
// employee understands when the cause is the missing runtime.
inline std::wstring startup_failure_text(std::string_view line, bool runtime_missing) {
  std::wstring text;
  if (runtime_missing) {
    text =
        L"Программа Тивалона не может запуститься: на этом компьютере нет среды "
        L"Microsoft Edge WebView2 Runtime, без которой она не работает.\r\n\r\n"
        L"Установите её со страницы Microsoft (или попросите об этом того, кто "
        L"обслуживает компьютер), затем снова запустите Тивалону:\r\n";
    text += startup_failure_detail::kWebView2Page;
  } else {
    text = L"Программа Тивалона не может запуститься.";
  }
  if (!line.empty()) text += L"\r\n\r\n" + host::win32::to_utf16(line);
  return text;
}

// Shows `text` in a box titled with the product's name until someone
// closes it.
inline void show_startup_failure(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), L"Тивалона",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace shell::keeper
