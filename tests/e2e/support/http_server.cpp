/*
 * Answers HTTP requests on loopback from one background thread. The constructor binds the socket
 * and starts serve(), which accepts a connection, passes it to answer() and closes it before
 * taking the next, so a slow handler or client delays whoever comes after. answer() parses the
 * request, records it, looks up a handler by exact path and writes one response. Other threads may
 * add routes and read the record meanwhile: mutex_ guards the routes, the record, the counter and
 * the flags, and handlers run with it released.
 */
#include "tests/e2e/support/http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdlib>
#include <stdexcept>

namespace shell::e2e {

std::optional<std::string> HttpRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

HttpResponse HttpResponse::html(std::string body) {
  HttpResponse response;
  response.body = std::move(body);
  return response;
}

int listen_on_loopback(std::uint16_t port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket failed");
  int yes = 1;
  // Lets a fixed port be bound again while connections of an earlier server on it still linger in
  // TIME_WAIT.
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 64) != 0) {
    close(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  return listener;
}

HttpServer::HttpServer(std::uint16_t port) {
  listener_ = listen_on_loopback(port);
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // With port 0 the kernel chooses the port at bind, so the number that origin() needs is read
  // back from the socket.
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // thread_ is declared before mutex_ and the routes, so it is started here in the body, when
  // those members exist, and not in the initializer list.
  thread_ = std::thread([this] { serve(); });
}

HttpServer::~HttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // The flag is set before this call, so a poll in serve() that wakes early finds it. The
  // descriptor is closed only after the join, or its number could be reused while the thread still
  // polls it.
  shutdown(listener_, SHUT_RDWR);
  thread_.join();
  close(listener_);
}

std::string HttpServer::origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void HttpServer::route(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier handler for the same path; a request already being answered keeps the copy
  // it took.
  routes_[path] = std::move(handler);
}

void HttpServer::page(const std::string& path, std::string body) {
  route(path, [body = std::move(body)](const HttpRequest&) { return HttpResponse::html(body); });
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpServer::keep_requests(bool keep) {
  std::lock_guard lock(mutex_);
  keeping_ = keep;
  if (!keep) requests_.clear();
}

std::optional<HttpRequest> HttpServer::wait_for(const std::string& path,
                                                std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  std::optional<HttpRequest> found;
  // The condition is tested before the first wait, so a request recorded earlier is returned at
  // once. It runs under the lock and copies the match, because requests_ may grow or be cleared
  // once the lock is released.
  arrived_.wait_for(lock, timeout, [&] {
    for (const HttpRequest& request : requests_) {
      if (request.path == path) {
        found = request;
        return true;
      }
    }
    return false;
  });
  return found;
}

void HttpServer::serve() {
  for (;;) {
    pollfd entry{listener_, POLLIN, 0};
    // The time limit bounds how long a stop can go unnoticed. On a timeout revents stays 0 and the
    // loop goes round again.
    poll(&entry, 1, 200);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (!(entry.revents & POLLIN)) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    answer(connection);
    close(connection);
  }
}

namespace {

// Reads until the head is complete and the body has Content-Length bytes.
bool read_request(int connection, HttpRequest& request) {
  std::string data;
  char buffer[8192];
  std::size_t head_end = std::string::npos;
  std::size_t body_length = 0;
  for (;;) {
    pollfd entry{connection, POLLIN, 0};
    // The five seconds apply to each wait for more data, not to the whole request.
    if (poll(&entry, 1, 5000) <= 0) return false;
    const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, std::size_t(n));
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end == std::string::npos) continue;
      std::size_t line_end = data.find("\r\n");
      const std::string line = data.substr(0, line_end);
      const std::size_t first = line.find(' ');
      const std::size_t second = line.find(' ', first + 1);
      request.method = line.substr(0, first);
      // For "GET /ready?load=2 HTTP/1.1" the spaces are at 3 and 17, so the target is the 13
      // characters from 4, "/ready?load=2", and the path is "/ready". Without a '?' find gives
      // npos and the path is the whole target.
      request.target = line.substr(first + 1, second - first - 1);
      request.path = request.target.substr(0, request.target.find('?'));
      std::size_t at = line_end + 2;
      // head_end is where the last header's own line break begins, so each search finds an end,
      // and the last step moves `at` past head_end. With no headers, line_end equals head_end and
      // the loop is skipped.
      while (at < head_end) {
        const std::size_t end = data.find("\r\n", at);
        const std::string header = data.substr(at, end - at);
        const std::size_t colon = header.find(':');
        if (colon != std::string::npos) {
          std::string value = header.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          request.headers.emplace_back(header.substr(0, colon), value);
        }
        at = end + 2;
      }
      if (auto length = request.header("Content-Length")) body_length = std::stoul(*length);
    }
    // With head_end 100 and a Content-Length of 20, 124 bytes are needed, the 4 being the blank
    // line's separator. Without that header body_length stays 0 and the head alone completes the
    // request.
    if (data.size() >= head_end + 4 + body_length) {
      request.body = data.substr(head_end + 4, body_length);
      return true;
    }
  }
}

const char* reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

void HttpServer::answer(int connection) {
  HttpRequest request;
  if (!read_request(connection, request)) return;
  // The handler is copied under the lock and called after it is released, so it may itself call
  // route() or requests(), which take the same non-recursive mutex.
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the handler runs, so wait_for() can return while the response is still
    // unsent; answered() tells when it has been written.
    if (keeping_) requests_.push_back(request);
    auto it = routes_.find(request.path);
    if (it != routes_.end()) handler = it->second;
  }
  arrived_.notify_all();
  HttpResponse response;
  if (handler) {
    response = handler(request);
  } else {
    response.status = 404;
    response.content_type = "text/plain";
    response.body = "not found";
  }
  std::string out =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reason_of(response.status) + "\r\n";
  out += "Content-Type: " + response.content_type + "\r\n";
  out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  out += "Cache-Control: no-store\r\nConnection: close\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  // A HEAD reply still announces the length of the body it leaves out.
  if (request.method != "HEAD") out += response.body;
  std::size_t sent = 0;
  while (sent < out.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; SIGPIPE would by
    // default end the whole test program. send may take part of the data, hence the loop.
    const ssize_t n = send(connection, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += std::size_t(n);
  }
  // Reached only when the last byte was handed to the kernel; a failed send returns above and is
  // not counted.
  std::lock_guard lock(mutex_);
  ++answered_;
}

std::size_t HttpServer::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

}  // namespace shell::e2e
