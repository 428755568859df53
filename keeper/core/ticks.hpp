#pragma once

#include <chrono>

namespace shell::keeper {

// Time on a clock that starts at some fixed point and stands still while the
// computer sleeps (CLOCK_MONOTONIC, QueryUnbiasedInterruptTime): hours of
// sleep are no hang and no burst of restarts.
using Ticks = std::chrono::milliseconds;

}  // namespace shell::keeper
