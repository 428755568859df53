#pragma once

// A real HTTP or HTTPS server on 127.0.0.1 for tests of the HTTP module: a
// Python script (http_test_server.py beside this file, which lists its
// routes) run as a child process for as long as the object lives.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace shell::testing {

// A self-signed certificate for 127.0.0.1 made for one test run, in a
// temporary folder removed with the object. Nothing else trusts it.
class TestCertificate {
 public:
  // Nothing when openssl fails.
  static std::optional<TestCertificate> generate();
  TestCertificate(TestCertificate&& other) noexcept;
  TestCertificate& operator=(TestCertificate&&) = delete;
  ~TestCertificate();

  const std::string& cert_file() const { return cert_file_; }
  const std::string& key_file() const { return key_file_; }

 private:
  TestCertificate() = default;
  std::string dir_;
  std::string cert_file_;
  std::string key_file_;
};

class HttpTestServer {
 public:
  // Starts the server, HTTPS when a certificate is given. Nothing when it
  // did not come up.
  static std::unique_ptr<HttpTestServer> start(const TestCertificate* certificate = nullptr);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" (or https) followed by `path`.
  std::string url(const std::string& path) const;

 private:
  HttpTestServer() = default;
  int pid_ = -1;
  int life_fd_ = -1;  // the server's standard input; closing it ends the server
  std::uint16_t port_ = 0;
  bool tls_ = false;
};

}  // namespace shell::testing
