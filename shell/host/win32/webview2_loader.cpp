#include <string>

#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/utf16.hpp"
#include "shell/host/win32/webview2.hpp"
#include "shell/host/win32/webview2_sdk.hpp"

namespace shell::host::win32 {

namespace {

constexpr const wchar_t* kLoaderName = L"WebView2Loader.dll";

using CreateFunction =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The folder of the running executable, with its trailing separator.
support::Result<std::wstring> executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    if (length == 0) return support::error(system_error_text(GetLastError()));
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return support::error("the executable's path has no folder");
  path.resize(separator + 1);
  return path;
}

}  // namespace

support::Result<CreateEnvironment> load_webview2_loader() {
  // Loaded once for the life of the process; environments never outlive it.
  static UniqueModule module;
  static CreateFunction create = nullptr;
  if (!create) {
    auto folder = executable_folder();
    if (!folder) return std::move(folder).take_error();
    const std::wstring path = *folder + kLoaderName;
    // By its full path, its own dependencies from its folder and System32
    // only: a DLL of that name elsewhere (the current folder, PATH) is never
    // taken.
    module.reset(LoadLibraryExW(path.c_str(), nullptr,
                                LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    if (!module) {
      return support::error("the WebView2 loader " + to_utf8(path) +
                            " could not be loaded: " + system_error_text(GetLastError()));
    }
    create = reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(
        GetProcAddress(module.get(), "CreateCoreWebView2EnvironmentWithOptions")));
    if (!create) {
      const DWORD code = GetLastError();
      module.reset();
      return support::error(
          "the WebView2 loader " + to_utf8(path) +
          " has no CreateCoreWebView2EnvironmentWithOptions: " + system_error_text(code));
    }
  }
  return CreateEnvironment(create);
}

WebviewFactory webview2_factory() {
  return [](HWND parent, const WebviewOptions& options,
            WebviewClient& client) -> support::Result<std::unique_ptr<Webview>> {
    auto create = load_webview2_loader();
    if (!create) return std::move(create).take_error();
    return webview2_factory(std::move(*create))(parent, options, client);
  };
}

}  // namespace shell::host::win32
