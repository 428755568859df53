/*
 * Runs one client process at a time over a socket pair and turns its messages, its end and the
 * keeper's own signals into a queue that wait hands out one by one. create blocks the watched
 * signals and reads them from a descriptor, so a single poll covers signals and channel and no
 * signal handler is needed. start_client sets channel_ and client_ once exec has succeeded;
 * read_signals clears them when the client is reaped, and the functions that signal or inspect the
 * client check for that. end_as finally repeats the client's end as the keeper's own.
 */
#include "keeper/posix/posix_platform.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "keeper/core/record.hpp"
#include "keeper/keeper_link.hpp"

namespace shell::keeper {

namespace {

sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGCHLD, SIGHUP, SIGINT, SIGTERM}) sigaddset(&set, s);
  return set;
}

std::string errno_text(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

std::string folder_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

support::Result<std::unique_ptr<PosixPlatform>> PosixPlatform::create(std::string client_path) {
  const sigset_t set = watched_signals();
  // Blocked first: a signal left unblocked would act in its usual way, SIGTERM ending the keeper,
  // instead of waiting for the descriptor.
  if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) return support::error(errno_text("sigprocmask"));
  const int signals = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) return support::error(errno_text("signalfd"));
  return std::unique_ptr<PosixPlatform>(new PosixPlatform(std::move(client_path), signals));
}

PosixPlatform::PosixPlatform(std::string client_path, int signals)
    : client_path_(std::move(client_path)), signals_(signals) {}

PosixPlatform::~PosixPlatform() {
  close_channel();
  close(signals_);
}

Ticks PosixPlatform::now() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return Ticks{std::int64_t(time.tv_sec) * 1000 + time.tv_nsec / 1'000'000};
}

support::Result<void> PosixPlatform::start_client() {
  int pair[2];
  // Sequenced packets keep message boundaries, so one recv yields one record.
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    return support::error(errno_text("socketpair"));
  }
  // Tells the parent why exec failed; closed unread by a successful exec.
  int exec_report[2];
  if (pipe2(exec_report, O_CLOEXEC) != 0) {
    close(pair[0]);
    close(pair[1]);
    return support::error(errno_text("pipe"));
  }
  const std::string channel = std::to_string(pair[1]);
  const pid_t child = fork();
  if (child == 0) {
    // The client starts as though the keeper were not there: no signal
    // blocked, the channel its only extra descriptor.
    const sigset_t set = watched_signals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    fcntl(pair[1], F_SETFD, 0);
    setenv(kChannelVariable, channel.c_str(), 1);
    const char* argv[] = {client_path_.c_str(), nullptr};
    execv(client_path_.c_str(), const_cast<char* const*>(argv));
    const int failure = errno;
    (void)!write(exec_report[1], &failure, sizeof failure);
    // _exit leaves out the exit handlers and stream buffers copied from the keeper, which would
    // otherwise run and be flushed twice.
    _exit(127);
  }
  // The keeper must drop its copies: while it held them, the read below would never see the pipe
  // close, nor read_channel the client's end.
  close(pair[1]);
  close(exec_report[1]);
  if (child < 0) {
    close(pair[0]);
    close(exec_report[0]);
    return support::error(errno_text("fork"));
  }
  int failure = 0;
  ssize_t got;
  do {
    got = read(exec_report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(exec_report[0]);
  // A successful exec closes the pipe and read returns 0; a whole int is the errno of a failed
  // one, whose child is reaped here so that no zombie stays.
  if (got == sizeof failure) {
    close(pair[0]);
    waitpid(child, nullptr, 0);
    return support::error(client_path_ + ": " + std::strerror(failure));
  }
  // read_channel reads until nothing is left, and on a blocking socket that last recv would hold
  // up the keeper.
  fcntl(pair[0], F_SETFL, O_NONBLOCK);
  channel_ = pair[0];
  client_ = child;
  return {};
}

void PosixPlatform::close_channel() {
  if (channel_ >= 0) close(channel_);
  channel_ = -1;
}

void PosixPlatform::read_channel() {
  char packet[kLongestRecord + 64];
  while (channel_ >= 0) {
    const ssize_t got = recv(channel_, packet, sizeof packet, 0);
    if (got > 0) {
      pending_.push_back(happening::Message{std::string(packet, std::size_t(got))});
    } else if (got == 0) {
      close_channel();  // the client and everything that held its end are gone
    } else if (errno != EINTR) {
      return;
    }
  }
}

void PosixPlatform::read_signals() {
  signalfd_siginfo info{};
  while (read(signals_, &info, sizeof info) == sizeof info) {
    if (int(info.ssi_signo) != SIGCHLD) {
      pending_.push_back(happening::StopAsked{int(info.ssi_signo)});
      continue;
    }
    int status = 0;
    // SIGCHLD also comes when the client is merely stopped; waitpid then returns 0 and no end is
    // queued.
    if (client_ < 0 || waitpid(client_, &status, WNOHANG) != client_) continue;
    client_ = -1;
    // Whatever it sent before it went comes before its end.
    read_channel();
    close_channel();
    ClientEnd end;
    end.signalled = WIFSIGNALED(status);
    end.code = end.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    pending_.push_back(happening::Ended{end});
  }
}

Happening PosixPlatform::wait(Ticks timeout) {
  // What is already queued goes out without polling, so messages gathered by one read are handed
  // out in order over several calls.
  if (pending_.empty()) {
    pollfd watched[2] = {{signals_, POLLIN, 0}, {channel_, POLLIN, 0}};
    const int ready = poll(watched, channel_ >= 0 ? 2 : 1, int(timeout.count()));
    if (ready > 0) {
      // The channel first: a client's last words precede its end.
      if (channel_ >= 0 && watched[1].revents) read_channel();
      if (watched[0].revents) read_signals();
    }
  }
  if (pending_.empty()) return happening::Nothing{};
  Happening next = std::move(pending_.front());
  pending_.pop_front();
  return next;
}

void PosixPlatform::pass_stop(int signal) {
  // Once the client is reaped client_ is -1, and kill with -1 would signal every process the
  // keeper may reach.
  if (client_ > 0) kill(client_, signal);
}

void PosixPlatform::kill_client() {
  if (client_ > 0) kill(client_, SIGKILL);
}

std::string PosixPlatform::inspect_hung_client() {
  if (client_ <= 0) return {};
  const std::string proc = "/proc/" + std::to_string(client_);
  std::ifstream stat_file(proc + "/stat");
  std::string stat((std::istreambuf_iterator<char>(stat_file)), {});
  // "pid (name) S ...": the state follows the name's closing parenthesis.
  const auto close = stat.rfind(')');
  std::string text;
  // In "42 (a) b) S 1" the last parenthesis is the one after b, and two characters on stands S;
  // the first one would be inside the name.
  if (close != std::string::npos && close + 2 < stat.size()) {
    text = std::string("process state ") + stat[close + 2];
  }
  std::ifstream wchan_file(proc + "/wchan");
  std::string wchan;
  std::getline(wchan_file, wchan);
  if (!wchan.empty() && wchan != "0") text += (text.empty() ? "" : ", ") + ("waiting in " + wchan);
  return text;
}

// Looks beside the keeper's own executable first; the installed path is returned unchecked, so a
// missing client shows only when exec fails.
std::string client_program(const std::string& name, const std::string& installed_folder) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string folder = length > 0 ? folder_of(std::string(self, std::size_t(length))) : ".";
  const std::string beside = folder + "/" + name;
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return folder + "/" + installed_folder + "/" + name;
}

std::string log_folder(const std::string& identifier) {
  // Relative values are to be ignored, as the base directory rules say.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    return std::string(state) + "/" + identifier;
  }
  std::string home;
  if (const char* value = std::getenv("HOME"); value && value[0]) {
    home = value;
  } else if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) {
    home = user->pw_dir;
  }
  return home + "/.local/state/" + identifier;
}

void end_as(const ClientEnd& end) {
  std::fflush(nullptr);
  if (!end.signalled) _exit(end.code);
  // The client's core file, if any, is the one that matters.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  signal(end.code, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, end.code);
  // create left SIGHUP, SIGINT and SIGTERM blocked, so raise would only leave them pending and the
  // keeper would go on to the exit below.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(end.code);
  // Reached only if the signal did not end the process; SIGTERM then gives 143, the status shells
  // use for it.
  _exit(128 + end.code);
}

}  // namespace shell::keeper
