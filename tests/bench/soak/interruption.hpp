#pragma once

// Ctrl+C or a termination request ends a soak early, with its summary and
// with the client and the X server it started stopped: the two signals are
// blocked and taken here, on the main thread, where the run waits anyway.
// Made before any thread starts, so every thread keeps them blocked; the
// soak's children start with none blocked.

#include <signal.h>

#include <chrono>

namespace shell::bench {

class Interruption {
 public:
  Interruption();
  ~Interruption();
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  // Waits until `deadline` or a signal; true once a signal has come.
  bool wait_until(std::chrono::steady_clock::time_point deadline);
  // True once a signal has come (does not wait).
  bool happened();
  // Forgets the signals so far: the next one ends what follows.
  void clear() { happened_ = false; }

 private:
  sigset_t signals_;
  sigset_t previous_;
  bool happened_ = false;
};

}  // namespace shell::bench
