/*
 * Plays the player service for tests, either answering or hanging up. In PlayerService a page
 * request is numbered and timed, and the page carries that number back in its probes to /ready and
 * its beacon to /report, so each report can be tied to its load; the page also polls /command for
 * a script to run. Handlers run on the server's thread while tests call the public methods from
 * theirs, so both sides go through mutex_. DroppingService runs its own accept loop and notes when
 * each connection came, and attempts() thins out such time lists.
 */
#include "tests/e2e/support/player_service.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace shell::e2e {

namespace {

// The player page of load `load`. Its readiness is asked of the service at
// each probe, synchronously, so the answer follows the behaviour set now and
// the probe is recorded even when the page is replaced right after it. The
// load event is reported by a beacon (three lines: load number, what, value).
std::string player_page(const PlayerBehaviour& b, int load) {
  std::string raises;
  for (const std::string& payload : b.raises_on_load) {
    // The payload is pasted in as source text: {"a":1} becomes emit('TivloPlayerInitialized',
    // {"a":1});. It must therefore be a valid JavaScript expression, or the page's whole script
    // fails to parse.
    raises += "__BRIDGE__.event.emit('TivloPlayerInitialized', " + payload + ");";
  }
  const std::string n = std::to_string(load);
  // The doubled backslashes leave \n for JavaScript to read, so load 2 sends "2", "loaded" and
  // "null" on three lines, the order report() reads them in. The empty data: icon keeps the
  // browser from asking this server for a favicon.
  return "<!doctype html><html><head><meta charset='utf-8'><title>Stand-in player</title>"
         "<link rel='icon' href='data:,'></head>"
         "<body style='margin:0;height:100vh;background:#1e8a5a;color:#fff;font:32px sans-serif;"
         "display:flex;align-items:center;justify-content:center'>"
         "<p>Stand-in player, load " +
         n +
         "</p><script>(() => {"
         "window.TivloPlayer = { isInitialized() {"
         "  const request = new XMLHttpRequest();"
         "  request.open('GET', '/ready?load=" +
         n +
         "', false);"
         "  request.send();"
         "  return JSON.parse(request.responseText); } };"
         "addEventListener('load', () => {"
         "  navigator.sendBeacon('/report', '" +
         n + "\\nloaded\\nnull'); " + raises +
         " });"
         "setInterval(() => fetch('/command').then((r) => r.text())"
         "  .then((script) => { if (script) new Function(script)(); }), 200);"
         "})();</script></body></html>";
}

// Calls `listen` until it succeeds or two minutes have passed.
template <class Listen>
auto when_free(Listen listen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (;;) {
    // Any std::runtime_error counts as a busy port and is tried again after half a second; past
    // the deadline the last one reaches the caller.
    try {
      return listen();
    } catch (const std::runtime_error&) {
      if (std::chrono::steady_clock::now() > deadline) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  }
}

}  // namespace

PlayerService::PlayerService(std::uint16_t port, PlayerBehaviour behaviour)
    : behaviour_(std::move(behaviour)) {
  server_ = when_free([port] { return std::make_unique<HttpServer>(port); });
  server_->route("/webplayer/", [this](const HttpRequest& r) { return page(r); });
  server_->route("/report", [this](const HttpRequest& r) { return report(r); });
  server_->route("/ready", [this](const HttpRequest& r) { return ready(r); });
  server_->route("/command", [this](const HttpRequest&) { return command(); });
}

// The server goes first: no handler runs once the state it uses is gone.
PlayerService::~PlayerService() {
  server_.reset();
}

void PlayerService::set_behaviour(PlayerBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviour_ = std::move(behaviour);
}

void PlayerService::run_in_page(std::string script) {
  std::lock_guard lock(mutex_);
  // A script that no page has fetched yet is replaced, not queued.
  pending_script_ = std::move(script);
}

std::vector<PlayerService::Clock::time_point> PlayerService::loads() const {
  std::lock_guard lock(mutex_);
  return loads_;
}

std::vector<PlayerReport> PlayerService::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

std::vector<PlayerReport> PlayerService::probes() const {
  std::vector<PlayerReport> out;
  // reports() returns a copy, so moving from its elements leaves the record intact. It also takes
  // the lock itself, so this method must not hold it.
  for (PlayerReport& r : reports()) {
    if (r.what == "probe") out.push_back(std::move(r));
  }
  return out;
}

HttpResponse PlayerService::page(const HttpRequest&) {
  std::lock_guard lock(mutex_);
  // The time is stored before the size is read, so the first load is number 1 and load n sits at
  // index n - 1. One lock spans both steps, so the number belongs to this request.
  loads_.push_back(Clock::now());
  return HttpResponse::html(player_page(behaviour_, int(loads_.size())));
}

HttpResponse PlayerService::ready(const HttpRequest& request) {
  PlayerReport probe;
  probe.at = Clock::now();
  probe.what = "probe";
  const std::size_t at = request.target.find("load=");
  // The 5 skips "load=". A target without it leaves load at 0, which counts as unknown below and
  // gets the not-ready answer.
  if (at != std::string::npos) probe.load = std::atoi(request.target.c_str() + at + 5);
  std::lock_guard lock(mutex_);
  const bool known = probe.load >= 1 && std::size_t(probe.load) <= loads_.size();
  // Time runs from the page request, not from its load event. With ready_after_ms 1500 and a page
  // requested at 10.0 s, a probe at 11.4 s gets not_ready_value and one at 11.5 s gets
  // ready_value.
  const bool ready =
      known && behaviour_.ready_after_ms &&
      probe.at - loads_[probe.load - 1] >= std::chrono::milliseconds(*behaviour_.ready_after_ms);
  probe.value = ready ? behaviour_.ready_value : behaviour_.not_ready_value;
  HttpResponse response;
  response.content_type = "application/json";
  response.body = probe.value;
  // Comes after the body is set, since the move may empty probe.value.
  reports_.push_back(std::move(probe));
  return response;
}

HttpResponse PlayerService::report(const HttpRequest& request) {
  PlayerReport r;
  r.at = Clock::now();
  std::istringstream lines(request.body);
  std::string load;
  // A missing line leaves its field empty, and an empty or non-numeric load number becomes 0.
  std::getline(lines, load);
  std::getline(lines, r.what);
  std::getline(lines, r.value);
  r.load = std::atoi(load.c_str());
  {
    std::lock_guard lock(mutex_);
    reports_.push_back(std::move(r));
  }
  HttpResponse response;
  response.status = 204;
  return response;
}

HttpResponse PlayerService::command() {
  HttpResponse response;
  response.content_type = "text/plain";
  std::lock_guard lock(mutex_);
  // Swapping with the empty body takes the script and clears it in one step under the lock, so a
  // single poll receives it. Later polls get an empty text, which the page does not run.
  response.body.swap(pending_script_);
  return response;
}

DroppingService::DroppingService(std::uint16_t port) {
  listener_ = when_free([port] { return listen_on_loopback(port); });
  thread_ = std::thread([this] {
    for (;;) {
      pollfd entry{listener_, POLLIN, 0};
      // Nothing wakes this poll on shutdown, so the destructor's join can take up to about 200 ms.
      poll(&entry, 1, 200);
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      if (!(entry.revents & POLLIN)) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      connections_.push_back(Clock::now());
      // Closed without reading or writing, so the client sees the connection end with no HTTP
      // reply.
      close(connection);
    }
  });
}

DroppingService::~DroppingService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  thread_.join();
  close(listener_);
}

std::vector<DroppingService::Clock::time_point> DroppingService::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

std::vector<std::chrono::steady_clock::time_point> attempts(
    const std::vector<std::chrono::steady_clock::time_point>& times,
    std::chrono::milliseconds merge) {
  std::vector<std::chrono::steady_clock::time_point> out;
  for (const auto& t : times) {
    // Compares with the last time kept, not the last one seen: with merge 100 ms, times 0, 60 and
    // 120 give 0 and 120. The times must be in ascending order.
    if (out.empty() || t - out.back() >= merge) out.push_back(t);
  }
  return out;
}

}  // namespace shell::e2e
