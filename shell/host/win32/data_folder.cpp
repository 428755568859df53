#include "shell/host/win32/data_folder.hpp"

#include <windows.h>
// After windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <memory>

#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/utf16.hpp"

namespace shell::host::win32 {

namespace {

struct CoTaskMemFreer {
  void operator()(wchar_t* path) const { CoTaskMemFree(path); }
};

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the part of the path that names a volume ends: "C:\", "\\server\share\"
// and "\\?\C:\" are never created, only what follows them.
std::size_t root_length(const std::wstring& path) {
  if (path.size() >= 4 && path.compare(0, 4, L"\\\\?\\") == 0) {
    return 4 + root_length(path.substr(4));
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // Server and share.
    std::size_t at = 2;
    for (int part = 0; part < 2 && at < path.size(); ++part) {
      while (at < path.size() && !is_separator(path[at])) ++at;
      if (part == 0 && at < path.size()) ++at;
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  if (!path.empty() && is_separator(path[0])) return 1;
  return 0;
}

}  // namespace

std::optional<std::wstring> data_folder_for(const std::string& identifier) {
  wchar_t* raw = nullptr;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  std::unique_ptr<wchar_t, CoTaskMemFreer> owned(raw);
  if (FAILED(result) || !raw || !*raw) return std::nullopt;
  std::wstring folder(raw);
  if (!is_separator(folder.back())) folder.push_back(L'\\');
  return folder + to_utf16(identifier);
}

support::Result<void> create_folder_with_parents(const std::wstring& path) {
  std::wstring target = path;
  const std::size_t root = root_length(target);
  while (target.size() > root && is_separator(target.back())) target.pop_back();
  if (target.size() <= root || is_folder(target)) return {};

  // Every prefix ending before a separator, then the whole path.
  for (std::size_t at = root; at <= target.size(); ++at) {
    if (at < target.size() && !is_separator(target[at])) continue;
    if (at == root || is_separator(target[at - 1])) continue;  // "a\\b": no empty name
    const std::wstring prefix = target.substr(0, at);
    if (CreateDirectoryW(prefix.c_str(), nullptr)) continue;
    const DWORD code = GetLastError();
    // A folder already there is the folder wanted (some refuse creation with
    // "access denied" rather than "already exists"); a file of that name is not.
    if (is_folder(prefix)) continue;
    return support::error(system_error_text(code));
  }
  return {};
}

}  // namespace shell::host::win32
