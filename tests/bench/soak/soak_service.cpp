/*
 * Serves the player page and what it fetches, and steers the page through the answers to its
 * reports. Each page request gets the next load number, written into the page; tick files a report
 * under the load number in its target and answers from running_ and stopping_. Request handlers
 * and the soak's own calls share the counters, flags and reports under mutex_. A load must be
 * named by run before stop can reach it.
 */
#include "tests/bench/soak/soak_service.hpp"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace shell::bench {

namespace {

using e2e::HttpRequest;
using e2e::HttpResponse;

constexpr std::size_t kBigBytes = std::size_t(1) << 20;

long seq_of(const HttpRequest& request) {
  // The number ends at the first non-digit, so "seq=42&x=1" gives 42; -1 marks a target without
  // one.
  const std::size_t at = request.target.find("seq=");
  return at == std::string::npos ? -1 : std::atol(request.target.c_str() + at + 4);
}

int load_of(const HttpRequest& request) {
  const std::size_t at = request.target.find("load=");
  // 0 is free to mean "no load", since page() numbers loads from 1.
  return at == std::string::npos ? 0 : std::atoi(request.target.c_str() + at + 5);
}

HttpResponse small(const HttpRequest& request) {
  HttpResponse response;
  response.content_type = "application/json";
  response.body = "{\"seq\":" + std::to_string(seq_of(request)) +
                  ",\"items\":[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\"]}";
  return response;
}

HttpResponse big(const HttpRequest& request) {
  const long seq = seq_of(request);
  HttpResponse response;
  response.content_type = "text/plain; charset=utf-8";
  response.headers.emplace_back("X-Soak-Seq", std::to_string(seq));
  response.body = SoakService::big_body(seq);
  return response;
}

// Waits for the port as the windowed tests' stand-in does: another run may
// still hold it.
std::unique_ptr<e2e::HttpServer> listen_when_free(std::uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    try {
      return std::make_unique<e2e::HttpServer>(port);
    } catch (const std::runtime_error&) {
      // Tested only after a failed try, so the port is tried at least once and the last error
      // reaches the caller.
      if (std::chrono::steady_clock::now() > deadline) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
}

}  // namespace

std::string SoakService::big_body(long seq) {
  std::string body(kBigBytes, ' ');
  for (std::size_t i = 0; i < kBigBytes; ++i) {
    // For seq from 0 up the bytes are printable ASCII, 33 to 122, so UTF-8 keeps one byte per
    // character. With seq 1 the body starts with 46, then 53. Numbers 90 apart give the same body.
    body[i] = char(33 + (long(i) * 7 + seq * 13) % 90);
  }
  return body;
}

SoakService::SoakService(std::uint16_t port, std::string page_script, std::string intervals)
    : page_script_(std::move(page_script)), intervals_(std::move(intervals)) {
  server_ = listen_when_free(port);
  server_->keep_requests(false);
  server_->route("/webplayer/", [this](const HttpRequest&) { return page(); });
  server_->route("/soak/small", small);
  server_->route("/soak/big", big);
  server_->route("/soak/tick", [this](const HttpRequest& r) { return tick(r); });
}

// The server goes first: no handler runs once the state it uses is gone.
SoakService::~SoakService() {
  server_.reset();
}

int SoakService::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

void SoakService::run(int load) {
  std::lock_guard lock(mutex_);
  // Naming another load sends the earlier one back to "wait". stopping_ is not reset, so a load
  // named after stop() is told "stop" at once.
  running_ = load;
}

void SoakService::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
}

std::optional<PageReport> SoakService::last_report(int load) const {
  std::lock_guard lock(mutex_);
  auto it = reports_.find(load);
  if (it == reports_.end()) return std::nullopt;
  // Returned as a copy, because a later tick may replace the stored report once the lock is
  // released.
  return it->second;
}

HttpResponse SoakService::page() {
  std::lock_guard lock(mutex_);
  // Counted under the lock, so two requests at once still get different numbers.
  const int load = ++loads_;
  return HttpResponse::html(
      "<!doctype html><html><head><meta charset='utf-8'><title>Soak player</title>"
      "<link rel='icon' href='data:,'></head>"
      "<body style='margin:0;height:100vh;background:#1e5a8a;color:#fff;font:28px sans-serif;"
      "display:flex;align-items:center;justify-content:center'><p>Soak player, load " +
      std::to_string(load) + "</p><script>window.SOAK_LOAD = " + std::to_string(load) +
      ";\nwindow.SOAK_INTERVALS = " + intervals_ + ";</script><script>" + page_script_ +
      "</script></body></html>");
}

HttpResponse SoakService::tick(const HttpRequest& request) {
  const int load = load_of(request);
  HttpResponse response;
  response.content_type = "text/plain";
  std::lock_guard lock(mutex_);
  // Stored whatever the order will be, so waiting loads have a report too; a newer one replaces
  // the last.
  reports_[load] = PageReport{std::chrono::steady_clock::now(), request.body};
  // running_ is 0 until run() is called, so without the zero test a tick with no load number would
  // match it.
  if (load != 0 && load == running_) {
    response.body = stopping_ ? "stop" : "run";
  } else {
    response.body = "wait";
  }
  return response;
}

}  // namespace shell::bench
