/*
 * Runs one client process at a time and turns what it writes, and its end, into a queue of
 * happenings. start_client() hands the child the writing end of a new pipe and starts an
 * overlapped read; wait() sleeps on the process and that read, and queues the end after the
 * messages drained from the pipe. While reading_ is set, the system owns read_ and buffer_, so
 * close_client() cancels the read before letting go of the pipe. For a hung client,
 * inspect_hung_client() has to come before kill_client(), as the dump needs a living process.
 */
#include "keeper/win32/win32_platform.hpp"

#include <windows.h>
// After windows.h.
#include <dbghelp.h>
#include <realtimeapiset.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "keeper/core/record.hpp"
#include "keeper/keeper_link.hpp"
#include "shell/host/win32/data_folder.hpp"
#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/utf16.hpp"

namespace shell::keeper {

namespace {

using host::win32::system_error_text;

// Dumps of hung clients kept in the log folder, the newest.
constexpr std::size_t kDumpsKept = 3;
// How long the keeper waits for the last messages of a client that ended.
constexpr DWORD kLastWordsMs = 1000;

std::string last_error(const char* what) {
  return std::string(what) + ": " + system_error_text(GetLastError());
}

// Counts every .dmp file in the folder. With five dumps and `kept` 3, indexes 0 and 1 go, as 2 + 3
// is no longer below 5. An unreadable folder gives an empty list, and a file that cannot be
// removed is passed over.
void keep_newest_dumps(const std::filesystem::path& folder, std::size_t kept) {
  std::error_code failure;
  std::vector<std::filesystem::path> dumps;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
    if (entry.path().extension() == L".dmp") dumps.push_back(entry.path());
  }
  if (dumps.size() <= kept) return;
  // Named by time: the oldest sort first.
  std::sort(dumps.begin(), dumps.end());
  for (std::size_t i = 0; i + kept < dumps.size(); ++i) std::filesystem::remove(dumps[i], failure);
}

// Starts `path` with the keeper's standard handles (none, for a keeper
// started from the Start menu) and `channel`, and with no other handle of
// the keeper's: a client that held the log file open would keep it from
// being rotated.
support::Result<PROCESS_INFORMATION> start_process(const std::wstring& path, HANDLE channel) {
  STARTUPINFOEXW startup{};
  // The size of the extended structure, which EXTENDED_STARTUPINFO_PRESENT requires; the attribute
  // list is in the part beyond STARTUPINFOW.
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.StartupInfo.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.StartupInfo.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::vector<HANDLE> inherited{channel};
  for (HANDLE standard : {startup.StartupInfo.hStdInput, startup.StartupInfo.hStdOutput,
                          startup.StartupInfo.hStdError}) {
    DWORD flags = 0;
    if (!standard || standard == INVALID_HANDLE_VALUE || !GetHandleInformation(standard, &flags)) {
      continue;
    }
    // The list names each handle once.
    if (std::find(inherited.begin(), inherited.end(), standard) != inherited.end()) continue;
    // A handle in the list must also be inheritable, or CreateProcessW fails. `channel` was opened
    // inheritable by start_client().
    SetHandleInformation(standard, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    inherited.push_back(standard);
  }

  SIZE_T size = 0;
  // This call is expected to fail: it only reports how many bytes a list with one attribute takes.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return support::error(last_error("InitializeProcThreadAttributeList"));
  }
  // Owned only once initialised, since deleting an uninitialised list is not allowed. Being
  // declared after `storage` and `inherited`, it is destroyed before them, and the list points
  // into both.
  std::unique_ptr<std::remove_pointer_t<LPPROC_THREAD_ATTRIBUTE_LIST>,
                  host::win32::CloseWith<&DeleteProcThreadAttributeList>>
      owned(attributes);
  if (!UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                 inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
    return support::error(last_error("UpdateProcThreadAttribute"));
  }
  startup.lpAttributeList = attributes;

  // CreateProcessW may write into the command line, so it gets a buffer of its own. The quotes
  // keep a path with spaces one argument.
  std::wstring command_line = L"\"" + path + L"\"";
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                      &process)) {
    return support::error(host::win32::to_utf8(path) + ": " + last_error("CreateProcess"));
  }
  return process;
}

}  // namespace

// The event is manual-reset and starts unsignalled: it stays set after a read completes until
// read_next() resets it. A failure to create it surfaces in start_client().
Win32Platform::Win32Platform(std::wstring client_path, std::filesystem::path dumps)
    : client_path_(std::move(client_path)),
      dumps_(std::move(dumps)),
      read_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Win32Platform::~Win32Platform() {
  close_client();
}

Ticks Win32Platform::now() {
  // 100 ns units, without the time the computer slept.
  ULONGLONG time = 0;
  QueryUnbiasedInterruptTime(&time);
  // Ticks are milliseconds here, as wait() passes their count straight to the system's waits:
  // 25,000,000 units become 2500.
  return Ticks{static_cast<std::int64_t>(time / 10'000)};
}

// The cancelled read may still write to buffer_ and read_ until it has finished, hence the
// blocking wait before the pipe is closed. CancelIo reaches only reads issued by the calling
// thread, so this must run on the thread that called read_next(). Messages already queued in
// pending_ stay.
void Win32Platform::close_client() {
  if (pipe_ && reading_) {
    CancelIo(pipe_.get());
    DWORD ignored = 0;
    GetOverlappedResult(pipe_.get(), &read_, &ignored, TRUE);
  }
  reading_ = false;
  pipe_.reset();
  process_.reset();
  process_id_ = 0;
}

// Expects the previous client to be cleared away, as wait() does after an end: with reading_ still
// set, read_next() would start no read on the new pipe.
support::Result<void> Win32Platform::start_client() {
  if (!read_event_) return support::error(last_error("CreateEvent"));
  // The process id keeps two keepers apart and the serial number two starts of one keeper: process
  // 4120 uses names ending in 4120.1, then 4120.2.
  const std::wstring name = L"\\\\.\\pipe\\ru.tivalona.keeper." +
                            std::to_wstring(GetCurrentProcessId()) + L"." +
                            std::to_wstring(++serial_);
  // One instance, and creation fails if the name already exists, so the CreateFileW below connects
  // to this very pipe and takes its only place.
  HANDLE pipe = CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0,
      64 * 1024, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) return support::error(last_error("CreateNamedPipe"));
  pipe_.reset(pipe);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE client_end = CreateFileW(name.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                  &inheritable, OPEN_EXISTING, 0, nullptr);
  if (client_end == INVALID_HANDLE_VALUE) {
    const std::string failure = last_error("CreateFile of the pipe");
    close_client();
    return support::error(failure);
  }
  // The keeper's copy of the client's end closes when this function returns. Were it kept open,
  // the pipe would not report broken after the client ended, and drain_after_end() would wait out
  // its full second.
  const host::win32::UniqueHandle channel(client_end);

  const std::wstring variable = host::win32::to_utf16(kChannelVariable);
  // The child inherits the keeper's environment, so the variable is set just for the start and
  // removed again whether or not it succeeded. The handle goes as a decimal number, the form
  // KeeperLink::take_inherited() parses.
  SetEnvironmentVariableW(variable.c_str(),
                          std::to_wstring(static_cast<unsigned long long>(
                                              reinterpret_cast<std::uintptr_t>(channel.get())))
                              .c_str());
  auto started = start_process(client_path_, channel.get());
  SetEnvironmentVariableW(variable.c_str(), nullptr);
  if (!started) {
    close_client();
    return support::error(started.error());
  }
  CloseHandle(started->hThread);
  process_.reset(started->hProcess);
  process_id_ = started->dwProcessId;
  // A start that hands over may bring the running client forward: the right
  // to do so that this keeper got from its starter passes on.
  AllowSetForegroundWindow(process_id_);
  read_next();
  return {};
}

// Keeps at most one read outstanding. When data is already waiting, this and take_read() call each
// other until a read stays pending or fails; after a failure reading_ stays false and wait()
// watches the process alone.
void Win32Platform::read_next() {
  while (pipe_ && !reading_) {
    ResetEvent(read_event_.get());
    read_ = OVERLAPPED{};
    read_.hEvent = read_event_.get();
    if (ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, &read_) ||
        GetLastError() == ERROR_IO_PENDING || GetLastError() == ERROR_MORE_DATA) {
      reading_ = true;
      // A read done at once is taken at once; a pending one when it is.
      if (WaitForSingleObject(read_event_.get(), 0) == WAIT_OBJECT_0) take_read();
      return;
    }
    return;  // the client's end is closed
  }
}

void Win32Platform::take_read() {
  DWORD got = 0;
  const BOOL done = GetOverlappedResult(pipe_.get(), &read_, &got, FALSE);
  // Still pending: reading_ stays set, and the buffer must not be touched yet.
  if (!done && GetLastError() == ERROR_IO_INCOMPLETE) return;
  reading_ = false;
  // A message longer than any record is none of the client's; its rest is dropped.
  if (done && got > 0) pending_.push_back(happening::Message{std::string(buffer_, got)});
  if (done || GetLastError() == ERROR_MORE_DATA) read_next();
}

void Win32Platform::drain_after_end() {
  // The client's handles closed with it: what it wrote is still in the
  // pipe, then the pipe reports broken.
  const DWORD deadline = GetTickCount() + kLastWordsMs;
  while (pipe_ && reading_) {
    // Unsigned subtraction survives the wrap of the tick count: started at 0xFFFFFF00, the
    // deadline is 744, and at tick 100 there are 644 ms left. The cast to int makes a passed
    // deadline negative.
    const DWORD left = deadline - GetTickCount();
    if (int(left) <= 0 || WaitForSingleObject(read_event_.get(), left) != WAIT_OBJECT_0) break;
    take_read();
  }
}

// Returns the oldest queued happening without waiting if there is one. Nothing can come back
// before the timeout, when a completed read brought no message. Without a client it just sleeps.
Happening Win32Platform::wait(Ticks timeout) {
  if (pending_.empty() && process_) {
    HANDLE handles[2] = {process_.get(), read_event_.get()};
    const DWORD count = reading_ ? 2 : 1;
    // With both handles signalled the lower index wins, so the end of the process is seen first;
    // draining before Ended is queued keeps the client's last messages ahead of it.
    const DWORD woke = WaitForMultipleObjects(count, handles, FALSE, DWORD(timeout.count()));
    if (woke == WAIT_OBJECT_0 + 1) {
      take_read();
    } else if (woke == WAIT_OBJECT_0) {
      drain_after_end();
      DWORD code = 0;
      GetExitCodeProcess(process_.get(), &code);
      close_client();
      pending_.push_back(happening::Ended{{false, static_cast<int>(code)}});
    }
  } else if (pending_.empty()) {
    Sleep(DWORD(timeout.count()));
  }
  if (pending_.empty()) return happening::Nothing{};
  Happening next = std::move(pending_.front());
  pending_.pop_front();
  return next;
}

// Returns a line describing the outcome, empty without a client or a dump folder. The name is UTC
// with zero-padded fields, so sorting by name is sorting by time; a second dump within the same
// second replaces the first.
std::string Win32Platform::inspect_hung_client() {
  if (!process_ || dumps_.empty()) return {};
  SYSTEMTIME time{};
  GetSystemTime(&time);
  wchar_t name[64];
  std::swprintf(name, 64, L"hang-%04u%02u%02u-%02u%02u%02u.dmp", time.wYear, time.wMonth, time.wDay,
                time.wHour, time.wMinute, time.wSecond);
  const std::filesystem::path path = dumps_ / name;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "no dump: " + last_error("CreateFile");
  // Threads, stacks and modules: where the main thread stands, without
  // the page's memory.
  const BOOL written = MiniDumpWriteDump(process_.get(), process_id_, file,
                                         MINIDUMP_TYPE(MiniDumpNormal | MiniDumpWithThreadInfo),
                                         nullptr, nullptr, nullptr);
  // Taken before CloseHandle, which may change the last error. The file is closed before removal
  // because it was opened without sharing.
  const std::string failure = written ? "" : last_error("MiniDumpWriteDump");
  CloseHandle(file);
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return "no dump: " + failure;
  }
  keep_newest_dumps(dumps_, kDumpsKept);
  return "dump " + host::win32::to_utf8(path.wstring());
}

// Only asks for the end: the handles stay until wait() sees the process go and reports it, with
// ERROR_TIMEOUT as its code if the client did not end by itself first.
void Win32Platform::kill_client() {
  if (process_) TerminateProcess(process_.get(), ERROR_TIMEOUT);
}

bool Win32Platform::session_ending() {
  return GetSystemMetrics(SM_SHUTTINGDOWN) != 0;
}

std::wstring client_program(const std::filesystem::path& name) {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, self.data(), DWORD(self.size()));
    // A truncated path returns the full buffer size, so the buffer doubles, 260 to 520 and on,
    // until the length is below it. A failure returns 0 and leaves `name` alone as a relative
    // path.
    if (length < self.size()) {
      self.resize(length);
      break;
    }
    self.resize(self.size() * 2);
  }
  return std::filesystem::path(self).parent_path() / name;
}

// An empty path means the data folder is unknown; main() then runs without a log and without
// dumps.
std::filesystem::path log_folder(const std::string& identifier) {
  auto data = host::win32::data_folder_for(identifier);
  if (!data) return {};
  return std::filesystem::path(*data) / L"logs";
}

}  // namespace shell::keeper
