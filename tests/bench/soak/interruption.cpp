/*
 * Takes SIGINT and SIGTERM without a handler. The constructor blocks them and saves the earlier
 * mask, which the destructor restores; both queries collect a pending signal with sigtimedwait.
 * The result stays in happened_, so later calls return at once until it is cleared.
 */
#include "tests/bench/soak/interruption.hpp"

#include <pthread.h>

#include <ctime>

namespace shell::bench {

Interruption::Interruption() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
}

Interruption::~Interruption() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

bool Interruption::wait_until(std::chrono::steady_clock::time_point deadline) {
  while (!happened_) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // With 2.5 s left this is 2 s and 500,000,000 ns.
    const timespec wait{time_t(nanos / 1'000'000'000), long(nanos % 1'000'000'000)};
    if (sigtimedwait(&signals_, nullptr, &wait) >= 0) happened_ = true;
  }
  return happened_;
}

bool Interruption::happened() {
  if (!happened_) {
    const timespec none{0, 0};
    if (sigtimedwait(&signals_, nullptr, &none) >= 0) happened_ = true;
  }
  return happened_;
}

}  // namespace shell::bench
