#include "shell/host/win32/system_services.hpp"

#include <shellapi.h>

#include <cstring>

#include "shell/host/win32/dpi.hpp"
#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/utf16.hpp"

namespace shell::host::win32 {

namespace {

support::Error clipboard_failure(runtime::ClipboardError* error, runtime::ClipboardFailure kind,
                                 std::string text) {
  if (error) *error = runtime::ClipboardError{kind, text};
  return support::error(std::move(text));
}

// The clipboard, open for the scope. Another program may hold it for a
// moment (clipboard managers read it right after every change), so opening
// is tried a few times.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) {
    constexpr int kTries = 10;
    constexpr DWORD kPauseMs = 10;
    for (int attempt = 0; attempt < kTries; ++attempt) {
      if (OpenClipboard(owner)) {
        open_ = true;
        return;
      }
      Sleep(kPauseMs);
    }
  }
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

constexpr const char* kHeldElsewhere = "the clipboard is held by another program";

std::optional<runtime::Monitor> describe(HMONITOR monitor, const MONITORINFOEXW& info) {
  runtime::Monitor result;
  if (info.szDevice[0]) result.name = to_utf8(info.szDevice);
  const RECT& area = info.rcMonitor;
  result.size = {static_cast<std::uint32_t>(area.right - area.left),
                 static_cast<std::uint32_t>(area.bottom - area.top)};
  result.position = {area.left, area.top};
  result.scale_factor = scale_for(dpi_for_monitor(monitor));
  return result;
}

BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  if (auto described = describe_monitor(monitor)) {
    reinterpret_cast<std::vector<runtime::Monitor>*>(list)->push_back(std::move(*described));
  }
  return TRUE;
}

std::wstring environment_variable(const wchar_t* name) {
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length = GetEnvironmentVariableW(name, value.data(), DWORD(value.size()));
    if (length == 0) return {};
    if (length < value.size()) {
      value.resize(length);
      return value;
    }
    value.resize(length);
  }
}

// The system reads these texts up to the first NUL: what follows one would
// be dropped without a word.
constexpr const char* kNulInside = "the text holds a NUL character";
bool has_nul(const std::string& text) {
  return text.find('\0') != std::string::npos;
}

bool has_folder(std::wstring_view name) {
  return name.find_first_of(L"\\/:") != std::wstring_view::npos;
}

bool ends_with_exe(std::wstring_view path) {
  if (path.size() < 4) return false;
  const std::wstring_view tail = path.substr(path.size() - 4);
  return (tail[0] == L'.') && (tail[1] == L'e' || tail[1] == L'E') &&
         (tail[2] == L'x' || tail[2] == L'X') && (tail[3] == L'e' || tail[3] == L'E');
}

}  // namespace

std::optional<runtime::Monitor> describe_monitor(HMONITOR monitor) {
  if (!monitor) return std::nullopt;
  MONITORINFOEXW info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return describe(monitor, info);
}

std::vector<runtime::Monitor> all_monitors() {
  std::vector<runtime::Monitor> monitors;
  EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

std::optional<runtime::Monitor> primary_monitor() {
  // The primary monitor is the one holding the desktop's origin.
  return describe_monitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

support::Result<std::string> read_clipboard_text(HWND owner, runtime::ClipboardError* error) {
  OpenClipboardScope clipboard(owner);
  if (!clipboard.open()) {
    return clipboard_failure(error, runtime::ClipboardFailure::kOccupied, kHeldElsewhere);
  }
  // The system offers Unicode text for any text on the clipboard.
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    return clipboard_failure(error, runtime::ClipboardFailure::kEmpty,
                             "the clipboard holds no text");
  }
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) {
    return clipboard_failure(error, runtime::ClipboardFailure::kUnknown,
                             system_error_text(GetLastError()));
  }
  GlobalLockGuard locked(data);
  if (!locked.data()) {
    return clipboard_failure(error, runtime::ClipboardFailure::kUnknown,
                             system_error_text(GetLastError()));
  }
  // The text ends at its terminator or at the end of the memory, whichever
  // comes first: a program may have put it there without one.
  const auto* text = static_cast<const wchar_t*>(locked.data());
  const std::size_t capacity = GlobalSize(data) / sizeof(wchar_t);
  std::size_t length = 0;
  while (length < capacity && text[length] != L'\0') ++length;
  auto utf8 = to_utf8_strict(std::wstring_view(text, length));
  if (!utf8) {
    return clipboard_failure(error, runtime::ClipboardFailure::kConversionFailure,
                             "the clipboard's text is not valid UTF-16");
  }
  return std::move(*utf8);
}

support::Result<void> write_clipboard_text(HWND owner, const std::string& text,
                                           runtime::ClipboardError* error) {
  const auto wide = to_utf16_strict(text);
  if (!wide) {
    return clipboard_failure(error, runtime::ClipboardFailure::kConversionFailure,
                             "the text is not valid UTF-8");
  }
  const std::size_t bytes = (wide->size() + 1) * sizeof(wchar_t);
  UniqueGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory) {
    return clipboard_failure(error, runtime::ClipboardFailure::kUnknown,
                             system_error_text(GetLastError()));
  }
  {
    GlobalLockGuard locked(memory.get());
    if (!locked.data()) {
      return clipboard_failure(error, runtime::ClipboardFailure::kUnknown,
                               system_error_text(GetLastError()));
    }
    std::memcpy(locked.data(), wide->c_str(), bytes);
  }
  OpenClipboardScope clipboard(owner);
  if (!clipboard.open()) {
    return clipboard_failure(error, runtime::ClipboardFailure::kOccupied, kHeldElsewhere);
  }
  if (!EmptyClipboard() || !SetClipboardData(CF_UNICODETEXT, memory.get())) {
    return clipboard_failure(error, runtime::ClipboardFailure::kUnknown,
                             system_error_text(GetLastError()));
  }
  memory.release();  // the system owns it now
  return {};
}

support::Result<void> open_with_default_handler(const std::string& address) {
  if (has_nul(address)) return support::error(kNulInside);
  const std::wstring target = to_utf16(address);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Done before returning, with no dialog: a failure comes back as a text.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) {
    // The shell's own code for what went wrong is the surer one: not every
    // implementation sets the thread's last error.
    DWORD reason = GetLastError();
    switch (reinterpret_cast<INT_PTR>(info.hInstApp)) {
      case SE_ERR_FNF:
        reason = ERROR_FILE_NOT_FOUND;
        break;
      case SE_ERR_PNF:
        reason = ERROR_PATH_NOT_FOUND;
        break;
      case SE_ERR_ACCESSDENIED:
        reason = ERROR_ACCESS_DENIED;
        break;
      case SE_ERR_OOM:
        reason = ERROR_NOT_ENOUGH_MEMORY;
        break;
      case SE_ERR_SHARE:
        reason = ERROR_SHARING_VIOLATION;
        break;
      case SE_ERR_NOASSOC:
      case SE_ERR_ASSOCINCOMPLETE:
        reason = ERROR_NO_ASSOCIATION;
        break;
      case SE_ERR_DDETIMEOUT:
      case SE_ERR_DDEFAIL:
      case SE_ERR_DDEBUSY:
        reason = ERROR_DDE_FAIL;
        break;
      case SE_ERR_DLLNOTFOUND:
        reason = ERROR_DLL_NOT_FOUND;
        break;
      default:
        break;
    }
    return support::error(system_error_text(reason));
  }
  return {};
}

std::wstring quote_argument(std::wstring_view argument) {
  // Backslashes are literal except right before a quote, where each pair
  // stands for one backslash; so a run of them is doubled before a quote
  // (and before the closing quote), and a quote inside is escaped.
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::optional<std::wstring> find_program(std::wstring_view name) {
  if (name.empty()) return std::nullopt;
  const std::wstring wanted(name);
  if (has_folder(name)) {
    const DWORD attributes = GetFileAttributesW(wanted.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return std::nullopt;
    }
    return wanted;
  }
  // Only the PATH folders, as a shell's look-up on the other platforms: not
  // the current folder, which the system's default search would add.
  const std::wstring path = environment_variable(L"PATH");
  if (path.empty()) return std::nullopt;
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = SearchPathW(path.c_str(), wanted.c_str(), L".exe", DWORD(found.size()),
                                     found.data(), nullptr);
    if (length == 0) return std::nullopt;
    if (length < found.size()) {
      found.resize(length);
      return found;
    }
    found.resize(length);
  }
}

support::Result<void> start_program(const std::string& program, const std::string& argument) {
  if (has_nul(program) || has_nul(argument)) return support::error(kNulInside);
  const auto path = find_program(to_utf16(program));
  if (!path) return support::error(system_error_text(ERROR_FILE_NOT_FOUND));
  // A batch file would run through the command interpreter, which reads
  // the argument as a command line of its own; only programs are started.
  if (!ends_with_exe(*path)) {
    return support::error(program + " is not a program file (.exe)");
  }
  std::wstring command_line = quote_argument(*path) + L" " + quote_argument(to_utf16(argument));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path->c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return support::error(system_error_text(GetLastError()));
  }
  // Not waited for: the program lives on its own.
  UniqueHandle process_handle(process.hProcess);
  UniqueHandle thread_handle(process.hThread);
  return {};
}

}  // namespace shell::host::win32
