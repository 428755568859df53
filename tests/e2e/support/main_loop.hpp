#pragma once

// Running the GLib main loop of a test that hosts windows in its own process.

#include <glib.h>

#include <chrono>

namespace shell::e2e {

// Runs the main loop until `condition` holds or the time is up.
template <class Condition>
bool run_until(Condition condition,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(2000);
  }
  return true;
}

}  // namespace shell::e2e
