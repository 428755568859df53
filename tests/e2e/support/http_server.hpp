#pragma once

// A small HTTP/1.1 server on 127.0.0.1: the stand-in for the player service
// in windowed tests. Routes map a path to a handler; every request is
// recorded so a test can look at what the engine sent.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace shell::e2e {

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The first header of this name (case-insensitive), if any.
  std::optional<std::string> header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  static HttpResponse html(std::string body);
};

// A listening TCP socket on 127.0.0.1:`port` (0: any free port); throws
// std::runtime_error when the port cannot be had.
int listen_on_loopback(std::uint16_t port);

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Listens on 127.0.0.1:`port` (0: any free port).
  explicit HttpServer(std::uint16_t port = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string origin() const;

  void route(const std::string& path, Handler handler);
  // Serves `body` as HTML at `path`.
  void page(const std::string& path, std::string body);

  std::vector<HttpRequest> requests() const;
  // How many answers the server has written out whole.
  std::size_t answered() const;
  // Whether requests are kept for requests() and wait_for() (they are at
  // first); a stand-in that serves for hours keeps none.
  void keep_requests(bool keep);
  // Waits until a request for `path` has arrived; returns the first one.
  std::optional<HttpRequest> wait_for(const std::string& path,
                                      std::chrono::milliseconds timeout) const;

 private:
  void serve();
  void answer(int connection);

  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::map<std::string, Handler> routes_;
  std::vector<HttpRequest> requests_;
  bool keeping_ = true;
  std::size_t answered_ = 0;
  bool stopping_ = false;
};

}  // namespace shell::e2e
