#pragma once

// A known screen for the windowed tests of one program: one window manager
// for the whole program, and the pointer and keyboard brought to rest before
// each test, whatever an earlier test left behind (a button still held after
// a failed drag, a grab, a modifier key, the pointer over some window).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {

// Releases every pointer button and modifier key still held, waits until no
// client holds a pointer or keyboard grab, and parks the pointer in the
// bottom-right corner of the screen, away from the windows tests open.
// `turn` runs between looks (a test that hosts windows itself turns its
// event loop there, so a drag or grab of its own can end). Returns what
// could not be reached, or nullopt.
std::optional<std::string> bring_input_to_rest(X11Display& display,
                                               const std::function<void()>& turn = {});

// Moves the pointer to (x, y) and waits until the server has it there.
bool move_pointer(X11Display& display, int x, int y, const std::function<void()>& turn = {});

// Waits until process `pid` (any process: 0) has no mapped top-level window
// left; returns the titles of those still there on timeout.
std::optional<std::string> wait_windows_gone(X11Display& display, pid_t pid,
                                             const std::function<void()>& turn = {});

// What a test of the client needs first: no window of any program left on
// screen by an earlier test, and input at rest. Returns what could not be
// reached, or nullopt.
std::optional<std::string> screen_at_rest(X11Display& display);

// The client's windows as the X server has them.
struct ClientWindows {
  std::optional<X11Window> loader;  // the only window that cannot change its size
  std::optional<X11Window> main;
  std::size_t count = 0;  // top-level windows of the client
  bool loader_shown() const { return loader && loader->mapped; }
  bool main_shown() const { return main && main->mapped; }
};
ClientWindows client_windows(X11Display& display, pid_t pid);

// One window manager for the whole test program, started before the first
// test and checked to own the screen.
class ScreenEnvironment : public testing::Environment {
 public:
  void SetUp() override { window_manager_ = std::make_unique<WindowManager>(); }
  void TearDown() override { window_manager_.reset(); }

 private:
  std::unique_ptr<WindowManager> window_manager_;
};

}  // namespace shell::e2e
