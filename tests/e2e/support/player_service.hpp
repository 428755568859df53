#pragma once

// The stand-in for the remote player service on 127.0.0.1: it serves
// "/webplayer/" with a page that defines `TivloPlayer` as each test sets it
// up, counts every load of that page, records what the page reports back
// (its load event, every readiness probe) and can hand the loaded page one
// script to run. A second, bare form accepts connections and drops them at
// once: a player service that cannot be reached.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/support/http_server.hpp"

namespace shell::e2e {

// How the stand-in player page behaves.
struct PlayerBehaviour {
  // `TivloPlayer.isInitialized()` answers `ready_value` once this many
  // milliseconds have passed since its page was requested, `not_ready_value`
  // before; nullopt: never ready. Asked at each probe, so a change holds for
  // pages already loaded too.
  std::optional<int> ready_after_ms = 0;
  // JSON texts.
  std::string ready_value = "true";
  std::string not_ready_value = "false";
  // Payloads (JavaScript literals) the page raises as "TivloPlayerInitialized"
  // itself, in order, on its load event; read when the page is requested.
  std::vector<std::string> raises_on_load;
};

struct PlayerReport {
  std::chrono::steady_clock::time_point at;
  int load = 0;       // which load of the page sent it (1 is the first)
  std::string what;   // "loaded" or "probe"
  std::string value;  // for a probe: the answer, as JSON
};

class PlayerService {
 public:
  using Clock = std::chrono::steady_clock;

  // Listens on 127.0.0.1:`port`, waiting up to two minutes for it to be
  // free (another test program may still hold it).
  PlayerService(std::uint16_t port, PlayerBehaviour behaviour);
  ~PlayerService();
  PlayerService(const PlayerService&) = delete;
  PlayerService& operator=(const PlayerService&) = delete;

  void set_behaviour(PlayerBehaviour behaviour);
  // The next poll of a loaded player page runs `script` there (once).
  void run_in_page(std::string script);

  // When each load of "/webplayer/" was requested, in order.
  std::vector<Clock::time_point> loads() const;
  std::vector<PlayerReport> reports() const;
  std::vector<PlayerReport> probes() const;

 private:
  HttpResponse page(const HttpRequest& request);
  HttpResponse ready(const HttpRequest& request);
  HttpResponse report(const HttpRequest& request);
  HttpResponse command();

  mutable std::mutex mutex_;
  PlayerBehaviour behaviour_;
  std::vector<Clock::time_point> loads_;
  std::vector<PlayerReport> reports_;
  std::string pending_script_;
  std::unique_ptr<HttpServer> server_;
};

// Accepts every connection on 127.0.0.1:`port` and closes it unanswered.
class DroppingService {
 public:
  using Clock = std::chrono::steady_clock;

  // Listens on 127.0.0.1:`port`, waiting for it as PlayerService does.
  explicit DroppingService(std::uint16_t port);
  ~DroppingService();
  DroppingService(const DroppingService&) = delete;
  DroppingService& operator=(const DroppingService&) = delete;

  std::vector<Clock::time_point> connections() const;

 private:
  int listener_ = -1;
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> connections_;
  bool stopping_ = false;
  std::thread thread_;
};

// Times closer together than `merge` count as one: the engine may retry a
// failed request at once, which is still one attempt of the page.
std::vector<std::chrono::steady_clock::time_point> attempts(
    const std::vector<std::chrono::steady_clock::time_point>& times,
    std::chrono::milliseconds merge);

}  // namespace shell::e2e
