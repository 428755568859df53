#pragma once

// Tells a client whose main loop has stopped turning: it beats at every
// turn (at least once a second); one that has not beaten for the limit
// hangs. Only time the keeper itself was watching counts: after a pause of
// the keeper (stopped together with the client from a terminal, starved for
// seconds) the silence starts again rather than condemning the client for
// the keeper's own absence.

#include "keeper/core/ticks.hpp"

namespace shell::keeper {

class HangWatch {
 public:
  static constexpr Ticks kLimit = std::chrono::seconds(30);
  // Looks further apart than this mean the keeper was not running between them.
  static constexpr Ticks kLongestLook = std::chrono::seconds(5);

  explicit HangWatch(Ticks limit = kLimit) : limit_(limit) {}

  // A client started at `now`: its silence starts from nothing.
  void start(Ticks now);
  void beat(Ticks now);
  // The keeper looks at `now`: true once the client has been silent for the
  // limit.
  bool look(Ticks now);

  Ticks silence() const { return silence_; }
  Ticks limit() const { return limit_; }
  // How long until the limit could be reached, for the keeper's next look.
  Ticks left() const { return limit_ > silence_ ? limit_ - silence_ : Ticks{0}; }

 private:
  Ticks limit_;
  Ticks last_look_{0};
  Ticks silence_{0};
};

}  // namespace shell::keeper
