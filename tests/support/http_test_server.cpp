#include "tests/support/http_test_server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace shell::testing {

namespace {

const char* const kScript = TIVALONA_TEST_DATA "/../support/http_test_server.py";

}  // namespace

std::optional<TestCertificate> TestCertificate::generate() {
  std::string dir_template =
      (std::filesystem::temp_directory_path() / "tivalona-http-cert-XXXXXX").string();
  if (mkdtemp(dir_template.data()) == nullptr) return std::nullopt;
  TestCertificate cert;
  cert.dir_ = dir_template;
  cert.cert_file_ = cert.dir_ + "/cert.pem";
  cert.key_file_ = cert.dir_ + "/key.pem";
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      cert.key_file_ + "' -out '" + cert.cert_file_ + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return cert;
}

TestCertificate::TestCertificate(TestCertificate&& other) noexcept
    : dir_(std::move(other.dir_)),
      cert_file_(std::move(other.cert_file_)),
      key_file_(std::move(other.key_file_)) {
  other.dir_.clear();
}

TestCertificate::~TestCertificate() {
  if (dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::unique_ptr<HttpTestServer> HttpTestServer::start(const TestCertificate* certificate) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return nullptr;
  // The server's standard input: the server ends when it reads the end of
  // it, which comes when this process closes the other end, in the
  // destructor or by ending in any way (a sanitizer's report, a crash). An
  // orphaned server would hold the test's output open and stall CTest.
  int life_fds[2];
  if (pipe2(life_fds, O_CLOEXEC) != 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return nullptr;
  }
  std::vector<std::string> args = {"python3", kScript};
  if (certificate != nullptr) {
    args.insert(args.end(), {"--cert", certificate->cert_file(), "--key", certificate->key_file()});
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, life_fds[0], STDIN_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  close(life_fds[0]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    close(life_fds[1]);
    return nullptr;
  }
  std::unique_ptr<HttpTestServer> server(new HttpTestServer());
  server->pid_ = pid;
  server->life_fd_ = life_fds[1];
  server->tls_ = certificate != nullptr;
  // The first line is the port; the pipe stays open (and unread) until the
  // server ends, which is harmless since it prints nothing more.
  std::string line;
  char c = 0;
  while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(pipe_fds[0]);
  const int port = std::atoi(line.c_str());
  if (port <= 0 || port > 65535) return nullptr;
  server->port_ = static_cast<std::uint16_t>(port);
  return server;
}

HttpTestServer::~HttpTestServer() {
  if (life_fd_ >= 0) close(life_fd_);
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::string HttpTestServer::url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace shell::testing
