// Where the system keeps the user's proxy settings. On Windows they are the
// Internet Settings of the current user, which the system's proxy dialog and
// a company's group policy write; other systems have no such place that
// programs are expected to follow beyond the environment.

#include "shell/modules/http_proxy.hpp"

#if defined(_WIN32)
#include <windows.h>

#include <string>
#endif

namespace shell::modules {

#if defined(_WIN32)

namespace {

constexpr const wchar_t* kInternetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::optional<std::wstring> read_text(const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = DWORD(text.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, name, RRF_RT_REG_SZ, nullptr, text.data(),
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  text.resize(wcsnlen(text.c_str(), text.size()));
  return text;
}

std::string utf8_of(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(std::size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

}  // namespace

SystemProxyLookup system_proxy_settings() {
  return []() -> std::optional<SystemProxySettings> {
    DWORD enabled = 0;
    DWORD bytes = sizeof enabled;
    if (RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyEnable", RRF_RT_REG_DWORD,
                     nullptr, &enabled, &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    SystemProxySettings settings;
    settings.enabled = enabled != 0;
    settings.server = utf8_of(read_text(L"ProxyServer").value_or(L""));
    settings.bypass = utf8_of(read_text(L"ProxyOverride").value_or(L""));
    return settings;
  };
}

#else

SystemProxyLookup system_proxy_settings() {
  return {};
}

#endif

}  // namespace shell::modules
