#include "shell/runtime/load_retry.hpp"

#include <algorithm>
#include <utility>

namespace shell::runtime {

namespace {

constexpr std::chrono::milliseconds kFirstDelay{3000};
constexpr std::chrono::milliseconds kLongestDelay{60000};

// Scheme, host and port; the default port is no port once parsed.
bool same_origin(const support::Url& a, const support::Url& b) {
  return a.host_kind() != support::Url::HostKind::kNone && a.scheme() == b.scheme() &&
         a.host_kind() == b.host_kind() && a.host() == b.host();
}

std::optional<support::Url> parsed(const std::string& address) {
  auto url = support::Url::parse(address);
  if (!url) return std::nullopt;
  return std::move(*url);
}

}  // namespace

LoadRetry::LoadRetry(Host& host, std::string label, std::string home)
    : host_(host),
      label_(std::move(label)),
      home_(std::move(home)),
      home_url_(parsed(home_)),
      self_(std::make_shared<LoadRetry*>(this)) {}

LoadRetry::~LoadRetry() = default;

std::chrono::milliseconds LoadRetry::delay_after(int failures) {
  std::chrono::milliseconds delay = kFirstDelay;
  for (int i = 1; i < failures && delay < kLongestDelay; ++i) delay *= 2;
  return std::min(delay, kLongestDelay);
}

const std::string& LoadRetry::address_after(const std::string& failed) const {
  const auto url = parsed(failed);
  return url && home_url_ && same_origin(*url, *home_url_) ? failed : home_;
}

bool LoadRetry::shown(WindowId window) const {
  auto state = host_.window_state(window);
  return state && state->visible;
}

void LoadRetry::on_window_event(WindowId window, const std::string& label,
                                const WindowEvent& event) {
  if (label != label_) return;
  if (const auto* failed = std::get_if<event::LoadFailed>(&event)) {
    // While the window is hidden its loads are someone else's business
    // (the start-up supervisor reloads the player on its own rhythm).
    in_flight_ = false;
    if (!failed->network || !shown(window)) return;
    ++failures_;
    const std::uint64_t generation = ++generation_;
    pending_ = Pending{window, address_after(failed->url), generation};
    // An attempt made before the network was back says nothing about it now.
    const auto delay = std::exchange(back_during_attempt_, false) ? std::chrono::milliseconds(0)
                                                                  : delay_after(failures_);
    std::weak_ptr<LoadRetry*> self = self_;
    host_.post_after(delay, [self, generation] {
      if (auto retry = self.lock()) (*retry)->attempt(generation);
    });
  } else if (std::holds_alternative<event::PageLoaded>(event) ||
             std::holds_alternative<event::Destroyed>(event)) {
    failures_ = 0;
    pending_.reset();
    in_flight_ = back_during_attempt_ = false;
    ++generation_;
  }
}

void LoadRetry::on_network_available() {
  if (in_flight_) back_during_attempt_ = true;
  if (!pending_) return;
  // The attempt due later goes now; its timer finds itself stale.
  attempt(pending_->generation);
}

void LoadRetry::attempt(std::uint64_t generation) {
  if (!pending_ || pending_->generation != generation) return;
  const Pending due = std::move(*pending_);
  pending_.reset();
  ++generation_;
  if (!shown(due.window)) return;
  in_flight_ = host_.load_url(due.window, due.url).has_value();
}

}  // namespace shell::runtime
