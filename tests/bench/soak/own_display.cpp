/*
 * Runs a private Xvfb for as long as the object lives. The constructor forks, the child becomes
 * Xvfb, and the parent reads the display number it chose from a pipe, so "7" gives the name ":7".
 * The destructor asks it to stop, then forces it.
 */
#include "tests/bench/soak/own_display.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace shell::bench {

OwnDisplay::OwnDisplay() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("cannot start Xvfb");
  if (pid_ == 0) {
    // The write end must survive exec: Xvfb writes its display number there.
    const int out = dup(fds[1]);
    const std::string fd = std::to_string(out);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    setpgid(0, 0);
    // The signal mask survives exec; a SIGTERM left blocked would make the destructor's first
    // request go unheard.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With this copy closed, a child that exits early shows up as end of file.
  close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    pollfd entry{fds[0], POLLIN, 0};
    if (poll(&entry, 1, 1000) > 0) {
      char c = 0;
      const ssize_t n = read(fds[0], &c, 1);
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    if (std::chrono::steady_clock::now() > deadline) break;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start (is it installed?)");
  }
  name_ = ":" + number;
}

OwnDisplay::~OwnDisplay() {
  kill(pid_, SIGTERM);
  // Up to 50 waits of 100 ms, about 5 s, before SIGKILL.
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace shell::bench
