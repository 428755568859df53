/*
 * Runs programs for tests and cleans up after them. ChildProcess spawns its program as leader of a
 * new process group, which lets later kills reach helpers too; wait() polls for the exit and
 * stores the status, and the other methods rely on that stored value to know whether the pid has
 * been reaped. run_and_read() combines it with a TempDir that holds the output file.
 */
#include "tests/e2e/support/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace shell::e2e {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
    : output_file_(options.output_file) {
  std::map<std::string, std::string> env;
  // Going through a map lets the options override or remove inherited variables and leaves one
  // entry for each name.
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::size_t eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  std::vector<std::string> env_texts;
  for (const auto& [name, value] : env) env_texts.push_back(name + "=" + value);
  std::vector<char*> env_pointers;
  // Pointers are taken once env_texts is complete; adding to it later could move the strings and
  // leave them dangling.
  for (std::string& text : env_texts) env_pointers.push_back(text.data());
  env_pointers.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!output_file_.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, output_file_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Both streams share one open file and so one offset, which keeps them from overwriting each
    // other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with no signal blocked, whatever the caller blocks.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  // Group 0 means a new group whose id is the child's pid, which is why kill(-pid_) addresses it.
  posix_spawnattr_setpgroup(&attributes, 0);
  const int failed = posix_spawnp(&pid_, arg_pointers[0], &actions, &attributes,
                                  arg_pointers.data(), env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // Thrown after the spawn objects are destroyed. A throwing constructor runs no destructor, so
  // nothing is killed through the unset pid_.
  if (failed) throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    kill_group(SIGKILL);
    int raw = 0;
    // Reaps the killed child, which would otherwise stay a zombie while the test program runs.
    waitpid(pid_, &raw, 0);
  } else {
    kill(-pid_, SIGKILL);  // helpers the child left behind
  }
}

bool ChildProcess::running() {
  if (status_) return false;
  return !wait(std::chrono::milliseconds(0));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so later calls must use the stored status.
  if (status_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int raw = 0;
    const pid_t done = waitpid(pid_, &raw, WNOHANG);
    if (done == pid_) {
      // An exit with code 3 gives 3; death by SIGKILL, signal 9, gives 137.
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
      return status_;
    }
    // Checked after waitpid, so a zero timeout, as running() uses, still looks once.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    struct timespec pause {
      0, 20'000'000
    };
    nanosleep(&pause, nullptr);
  }
}

void ChildProcess::kill_group(int signal) {
  kill(-pid_, signal);
}

std::string ChildProcess::output() const {
  std::ifstream in(output_file_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string run_and_read(const std::vector<std::string>& argv) {
  // Declared before the child and so destroyed after it: a command still running after 60 seconds
  // is killed before its directory is removed. What it wrote by then is returned.
  TempDir dir;
  ProcessOptions options;
  options.output_file = dir.path() + "/out";
  ChildProcess child(argv, options);
  child.wait(std::chrono::seconds(60));
  return child.output();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tivalona-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace shell::e2e
