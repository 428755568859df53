/*
 * Starts a shell script through Wine and waits for its result as a file in /tmp, which both sides
 * can see. The script writes under a temporary name and renames the file when done, so the waiting
 * side never reads half an output.
 */
#include "tests/win32/support/x_side.hpp"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/host/win32/system_services.hpp"
#include "shell/host/win32/utf16.hpp"

namespace shell::win32_test {

namespace {

// Together with the process id this gives each run its own file name; it is atomic because runs
// may start on several threads.
std::atomic<int> next_run{0};

}  // namespace

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
      // quote added and the text reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::optional<std::string> run_on_x_side(const std::string& script,
                                         std::chrono::milliseconds timeout) {
  // Wine gives no handle of a Unix process to wait on: the script's output
  // appears under its final name once the script is done.
  const std::string name = "tivalona-win32-x-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(next_run++);
  const std::string unix_path = "/tmp/" + name;
  const std::wstring windows_path = L"Z:\\tmp\\" + host::win32::to_utf16(name);
  // The parentheses put the script in a subshell, so the redirection covers all its commands and
  // an exit inside it does not skip the mv.
  const std::string wrapped =
      "(" + script + ") > " + unix_path + ".part 2>&1; mv " + unix_path + ".part " + unix_path;
  // CreateProcessW may write to the command line, hence a mutable string and not a literal.
  std::wstring command_line =
      L"/bin/sh -c " + host::win32::quote_argument(host::win32::to_utf16(wrapped));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return std::nullopt;
  }
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (GetFileAttributesW(windows_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Running out of time ends the wait, not the script, which goes on by itself.
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  std::ifstream in(std::filesystem::path(windows_path), std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  // Closed before the deletion, since Windows refuses to delete a file that is open without delete
  // sharing.
  in.close();
  DeleteFileW(windows_path.c_str());
  return out.str();
}

}  // namespace shell::win32_test
