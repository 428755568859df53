#pragma once

// At most so many restarts within a sliding window of time: a client that
// cannot stay up is left ended rather than started in a loop.

#include <deque>

#include "keeper/core/ticks.hpp"

namespace shell::keeper {

class RestartBudget {
 public:
  static constexpr int kMostRestarts = 5;
  static constexpr Ticks kWindow = std::chrono::minutes(10);

  RestartBudget(int most = kMostRestarts, Ticks window = kWindow) : most_(most), window_(window) {}

  // Takes one restart at `now`; false when `most` were taken within the
  // window before it (nothing is taken then).
  bool take(Ticks now);
  // Restarts taken within the window that ends at `now`.
  int taken(Ticks now);

  int most() const { return most_; }
  Ticks window() const { return window_; }

 private:
  int most_;
  Ticks window_;
  std::deque<Ticks> taken_;
};

}  // namespace shell::keeper
