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

// As run_until, but the loop blocks until it has work, so that pages and the
// shell talk at full speed (for measurements: the polling above adds
// milliseconds to every round trip). A short timer wakes the loop now and
// then to look at conditions that other threads change.
template <class Condition>
bool run_blocking_until(Condition condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const guint tick = g_timeout_add(
      5, [](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
  bool held = true;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      held = false;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return held;
}

}  // namespace shell::e2e
