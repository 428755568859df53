#pragma once

// Brings a shown window back from a load that failed for want of network:
// the address that failed is loaded again after a delay that grows with each
// failure in a row, and at once when the system reports the network back,
// until a page loads. Only an address on the origin of the window's own
// address is tried again; one elsewhere (a link or redirect the page
// followed to a host out of reach) gives way to the window's own address, so
// the window comes back to its page. A hidden window is left to whoever
// shows it, and a failure that is not the network's (an HTTP error status is
// no failure at all) is left as it is.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/runtime/host.hpp"
#include "shell/support/url.hpp"

namespace shell::runtime {

class LoadRetry {
 public:
  // Watches the window labelled `label` only, whose own page is at the
  // absolute address `home`.
  LoadRetry(Host& host, std::string label, std::string home);
  ~LoadRetry();
  LoadRetry(const LoadRetry&) = delete;
  LoadRetry& operator=(const LoadRetry&) = delete;

  // The wait before the attempt that follows `failures` failures in a row:
  // 3 s, doubling, at most 60 s.
  static std::chrono::milliseconds delay_after(int failures);

  void on_window_event(WindowId window, const std::string& label, const WindowEvent& event);
  void on_network_available();

 private:
  struct Pending {
    WindowId window = 0;
    std::string url;
    std::uint64_t generation = 0;
  };

  void attempt(std::uint64_t generation);
  bool shown(WindowId window) const;
  // What to load after `failed` failed: itself on home's origin, else home.
  const std::string& address_after(const std::string& failed) const;

  Host& host_;
  std::string label_;
  std::string home_;
  std::optional<support::Url> home_url_;  // nullopt: home is no URL, nothing is on its origin
  int failures_ = 0;                      // network failures in a row since a page last loaded
  std::optional<Pending> pending_;
  // An attempt is loading; the network came back while it was.
  bool in_flight_ = false;
  bool back_during_attempt_ = false;
  std::uint64_t generation_ = 0;  // a timer for another generation is stale
  // Timers hold this weakly: one that fires after the retry is gone does nothing.
  std::shared_ptr<LoadRetry*> self_;
};

}  // namespace shell::runtime
