/*
 * Adds up silence from the gaps between looks; a gap over kLongestLook adds nothing, and a beat
 * clears the sum.
 */
#include "keeper/core/hang_watch.hpp"

namespace shell::keeper {

void HangWatch::start(Ticks now) {
  last_look_ = now;
  silence_ = Ticks{0};
}

void HangWatch::beat(Ticks now) {
  last_look_ = now;
  silence_ = Ticks{0};
}

bool HangWatch::look(Ticks now) {
  const Ticks step = now - last_look_;
  last_look_ = now;
  if (step > Ticks{0} && step <= kLongestLook) silence_ += step;
  return silence_ >= limit_;
}

}  // namespace shell::keeper
