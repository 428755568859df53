/*
 * Decides whether a failed start has to be shown in a window, and shows it. The caller asks
 * has_standard_error() first, tells startup_failure_text() whether webview2_runtime_installed()
 * found a runtime, and hands the text to show_startup_failure(), which blocks until the box is
 * closed. Nothing is kept between the calls.
 */
#include "keeper/win32/startup_failure_box.hpp"

#include <windows.h>

#include "shell/host/win32/utf16.hpp"

namespace shell::keeper {

namespace {

// The page the installer names for the runtime too.
constexpr wchar_t kWebView2Page[] = L"https://developer.microsoft.com/microsoft-edge/webview2/";
constexpr wchar_t kWebView2Client[] =
    L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// `view` picks the 32-bit or 64-bit registry, 0 the default one. The size counts bytes, 128 here;
// a value that is missing, not a string or too long for the buffer gives false, as does the
// placeholder 0.0.0.0.
bool names_a_version(HKEY root, const std::wstring& key, DWORD view) {
  wchar_t version[64] = {};
  DWORD size = sizeof version;
  if (RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ | view, nullptr, version, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  const std::wstring_view text(version);
  return !text.empty() && text != L"0.0.0.0";
}

}  // namespace

bool has_standard_error() {
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (!errors || errors == INVALID_HANDLE_VALUE) return false;
  // A handle value the process does not hold (left by a starter that
  // closed it) is as good as none.
  SetLastError(NO_ERROR);
  // FILE_TYPE_UNKNOWN comes back both for a failed call and for a valid handle of unknown type, so
  // only the error cleared above tells them apart.
  return GetFileType(errors) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

bool webview2_runtime_installed() {
  const std::wstring machine = std::wstring(L"SOFTWARE\\") + kWebView2Client;
  const std::wstring user = std::wstring(L"Software\\") + kWebView2Client;
  return names_a_version(HKEY_LOCAL_MACHINE, machine, RRF_SUBKEY_WOW6432KEY) ||
         names_a_version(HKEY_LOCAL_MACHINE, machine, RRF_SUBKEY_WOW6464KEY) ||
         names_a_version(HKEY_CURRENT_USER, user, 0);
}

std::wstring startup_failure_text(std::string_view line, bool runtime_missing) {
  std::wstring text;
  if (runtime_missing) {
    text =
        L"Программа Тивалона не может запуститься: на этом компьютере нет среды "
        L"Microsoft Edge WebView2 Runtime, без которой она не работает.\r\n\r\n"
        L"Установите её со страницы Microsoft (или попросите об этом того, кто "
        L"обслуживает компьютер), затем снова запустите Тивалону:\r\n";
    text += kWebView2Page;
  } else {
    text = L"Программа Тивалона не может запуститься.";
  }
  if (!line.empty()) text += L"\r\n\r\n" + host::win32::to_utf16(line);
  return text;
}

void show_startup_failure(const std::wstring& text) {
  MessageBoxW(nullptr, text.c_str(), L"Тивалона",
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace shell::keeper
