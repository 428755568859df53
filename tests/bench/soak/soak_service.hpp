#pragma once

// The stand-in player service of the soak on 127.0.0.1: serves the busy
// player page at "/webplayer/", the small JSON resource and the 1 MiB body
// its calls fetch, and takes the page's reports. Each report is answered
// with an order: "wait" until the soak lets one load of the page run, then
// "run" to that load, then "stop" to end the run; every other load waits.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tests/e2e/support/http_server.hpp"

namespace shell::bench {

// What one load of the page reported last, as JSON text.
struct PageReport {
  std::chrono::steady_clock::time_point at;
  std::string json;
};

class SoakService {
 public:
  // Listens on 127.0.0.1:`port`; `page_script` is the page's script and
  // `intervals` a JSON object of the page's intervals it changes.
  SoakService(std::uint16_t port, std::string page_script, std::string intervals = "{}");
  ~SoakService();
  SoakService(const SoakService&) = delete;
  SoakService& operator=(const SoakService&) = delete;

  // Loads of "/webplayer/" so far (the n-th load is number n).
  int loads() const;
  // Lets load `load` run; later ticks of it are told to stop after stop().
  void run(int load);
  void stop();
  std::optional<PageReport> last_report(int load) const;

  // The 1 MiB body for `seq`, as the page checks it.
  static std::string big_body(long seq);

 private:
  e2e::HttpResponse page();
  e2e::HttpResponse tick(const e2e::HttpRequest& request);

  std::string page_script_;
  std::string intervals_;
  mutable std::mutex mutex_;
  int loads_ = 0;
  int running_ = 0;
  bool stopping_ = false;
  std::map<int, PageReport> reports_;
  std::unique_ptr<e2e::HttpServer> server_;
};

}  // namespace shell::bench
