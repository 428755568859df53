/*
 * Keeps the times of restarts oldest first, so expired ones drop off the front before each count.
 */
#include "keeper/core/restart_budget.hpp"

namespace shell::keeper {

int RestartBudget::taken(Ticks now) {
  while (!taken_.empty() && now - taken_.front() >= window_) taken_.pop_front();
  return static_cast<int>(taken_.size());
}

bool RestartBudget::take(Ticks now) {
  if (taken(now) >= most_) return false;
  taken_.push_back(now);
  return true;
}

}  // namespace shell::keeper
