#pragma once

// One HTTP client of the module: its redirect and connect-timeout settings and
// its own pool of connections. The handle is cheap to copy and every copy
// shares the pool; the pool closes when the last copy goes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "shell/modules/http_options.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

// The most a response body may hold. A larger body (declared or arriving)
// fails its request instead of taking the memory of a PC that runs for weeks.
inline constexpr std::size_t kMaxResponseBodyBytes = std::size_t{256} << 20;

struct HttpClientSettings {
  // A PEM file of certificates trusted instead of the system's roots. Only
  // tests set it, so that their server's certificate is trusted by nothing
  // but that test.
  std::optional<std::string> ca_file;
  // Tests lower it to reach it without moving hundreds of megabytes.
  std::size_t max_body_bytes = kMaxResponseBodyBytes;
  // "host:port" (a numeric loopback address, e.g. "127.0.0.1:9") that every
  // connection goes to instead of the request's host, with no proxy and no
  // name looked up. Only the fuzzer sets it, so that requests for whatever
  // address a page names never leave the machine.
  std::optional<std::string> connect_to;
};

// Connections idle for this long are neither reused nor kept.
inline constexpr long kIdleConnectionSeconds = 90;
inline constexpr std::uint64_t kDefaultMaxRedirections = 10;

class HttpClient {
 public:
  // Fails with "Network Error: " and a description.
  static support::Result<HttpClient> create(const ClientOptions& options,
                                            const HttpClientSettings& settings);

  // Puts the client's settings and pool on a transfer's handle.
  CURLcode configure(CURL* easy) const;

  // How many redirects a request may follow; 0: none, the redirect is the answer.
  std::uint64_t max_redirections() const;

  // The most a response body of this client may hold.
  std::size_t max_body_bytes() const;

  bool same_as(const HttpClient& other) const { return state_ == other.state_; }

 private:
  struct State;
  explicit HttpClient(std::shared_ptr<const State> state) : state_(std::move(state)) {}

  std::shared_ptr<const State> state_;
};

// libcurl's milliseconds for a duration: rounded up, so that a non-zero
// duration never becomes 0 (which libcurl reads as "no limit"), and at least
// 1, because a zero limit means "expire at once"; capped where libcurl's
// counters would overflow.
long duration_millis(const Duration& duration);

}  // namespace shell::modules
