#pragma once

// One request on its way: the libcurl handle, everything the handle points
// into, and the response as it arrives.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/modules/http_client.hpp"
#include "shell/modules/http_curl.hpp"

namespace shell::modules {

// What came back for one request.
struct ReceivedResponse {
  std::string url;  // the URL asked for
  long status = 0;
  // Header names lower-cased, values as sent (without surrounding blanks),
  // in the order they arrived.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class HttpTransfer {
 public:
  // Called once on the transfer thread: the response, or libcurl's
  // description of the failure.
  using Done = std::function<void(HttpTransfer&, std::optional<std::string> failure)>;

  // `requested_url` is what the response reports as its URL. The handle gets the client's settings
  // and this object's callbacks; the caller sets the request itself through easy().
  static support::Result<std::unique_ptr<HttpTransfer>> create(HttpClient client,
                                                               std::string requested_url);

  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  CURL* easy() const { return easy_.get(); }

  // Storage that must live as long as the handle uses it.
  void keep_body(std::string body) { body_ = std::move(body); }
  const std::string& body() const { return body_; }
  void keep_headers(CurlSlistPtr headers) { headers_ = std::move(headers); }

  void on_done(Done done) { done_ = std::move(done); }

  // For the transfer thread: libcurl has finished with `code`.
  void finish(CURLcode code);
  // For the transfer thread: the request cannot run to its end.
  void abandon(std::string reason);

  ReceivedResponse& response() { return response_; }

 private:
  HttpTransfer(HttpClient client, std::string requested_url)
      : client_(std::move(client)), requested_url_(std::move(requested_url)) {}

  static size_t on_header(char* data, size_t size, size_t count, void* self);
  static size_t on_body(char* data, size_t size, size_t count, void* self);
  void add_header_line(std::string_view line);
  // Whether `length` more bytes keep the body within the client's ceiling.
  bool body_fits(std::size_t length);
  void settle(std::optional<std::string> failure);

  // Destroyed last: the handle must be gone before the client's pool.
  HttpClient client_;
  std::string requested_url_;
  std::string body_;
  CurlSlistPtr headers_;
  char error_[CURL_ERROR_SIZE] = {};
  ReceivedResponse response_;
  bool too_large_ = false;  // the body crossed the ceiling; libcurl was told to stop
  Done done_;
  CurlEasyPtr easy_;
};

}  // namespace shell::modules
