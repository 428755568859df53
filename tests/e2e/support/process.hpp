#pragma once

// Child processes for windowed tests: start a program with a changed
// environment, collect its output, wait for its exit with a timeout.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace shell::e2e {

struct ProcessOptions {
  // Variables to set; a variable mapped to nullopt is removed.
  std::map<std::string, std::optional<std::string>> environment;
  // Where standard output and error go (files); empty: inherited.
  std::string output_file;
};

class ChildProcess {
 public:
  // Starts `argv[0]` (searched on PATH) in a process group of its own.
  ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  // Kills the whole group if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // The exit status (a signal number as 128 + n), or nullopt on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void kill_group(int signal);
  // What the child wrote so far (when output_file was given).
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string output_file_;
};

// Runs a command to the end and returns its standard output.
std::string run_and_read(const std::vector<std::string>& argv);

// A fresh empty directory under the system's temporary folder, removed with
// its content when the value goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Polls `condition` every 50 ms until it holds or `timeout` passes.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct timespec pause {
      0, 50'000'000
    };
    nanosleep(&pause, nullptr);
  }
}

}  // namespace shell::e2e
