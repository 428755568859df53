/*
 * Brings the X screen to a known state and describes a client's windows. Input is changed by
 * running xdotool, and the result is then read back from the display until it shows, since the
 * tool's exit alone does not prove the state. Each wait goes through wait_for(), which calls the
 * caller's `turn` between looks. Failures come back as text that the outer functions prefix and
 * pass on, with nullopt for success.
 */
#include "tests/e2e/support/screen.hpp"

#include <X11/X.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/support/process.hpp"

namespace shell::e2e {

namespace {

using namespace std::chrono_literals;

bool wait_for(const std::function<bool()>& condition, const std::function<void()>& turn,
              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the deadline and before `turn`, so a condition that already holds returns at
    // once, even with a zero timeout.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (turn) turn();
    std::this_thread::sleep_for(5ms);
  }
}

void xdotool(std::vector<std::string> argv) {
  argv.insert(argv.begin(), "xdotool");
  run_and_read(argv);
}

constexpr unsigned int kButtons[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask,
                                     Button5Mask};
const std::pair<unsigned int, const char*> kModifiers[] = {
    {ShiftMask, "shift"}, {ControlMask, "ctrl"}, {Mod1Mask, "alt"}, {Mod4Mask, "super"}};

// Covers just the buttons and modifiers that can be released here. Lock states such as Caps Lock
// are left out, as waiting for them to clear would end in a timeout.
unsigned int held_mask() {
  unsigned int mask = 0;
  for (unsigned int button : kButtons) mask |= button;
  for (const auto& [modifier, name] : kModifiers) mask |= modifier;
  return mask;
}

}  // namespace

std::optional<std::string> bring_input_to_rest(X11Display& display,
                                               const std::function<void()>& turn) {
  const unsigned int held = display.pointer().mask & held_mask();
  for (int i = 0; i < 5; ++i) {
    // X numbers buttons from 1: Button3Mask is at index 2 and gives "mouseup 3".
    if (held & kButtons[i]) xdotool({"mouseup", std::to_string(i + 1)});
  }
  for (const auto& [modifier, name] : kModifiers) {
    if (held & modifier) xdotool({"keyup", name});
  }
  // Buttons come before the grabs because the automatic grab of a button press lasts until the
  // buttons are released.
  if (!wait_for([&] { return (display.pointer().mask & held_mask()) == 0; }, turn, 10s)) {
    return "a pointer button or modifier key stays held (mask " +
           std::to_string(display.pointer().mask) + ")";
  }
  if (!wait_for([&] { return !display.pointer_grabbed(); }, turn, 10s)) {
    return "some client keeps the pointer grabbed";
  }
  if (!wait_for([&] { return !display.keyboard_grabbed(); }, turn, 10s)) {
    return "some client keeps the keyboard grabbed";
  }
  const auto [width, height] = display.screen_size();
  // On a 1920 by 1080 screen the target is (1918, 1078), just inside the last pixel.
  if (!move_pointer(display, width - 2, height - 2, turn)) {
    return "the pointer does not move to the corner of the screen";
  }
  return std::nullopt;
}

bool move_pointer(X11Display& display, int x, int y, const std::function<void()>& turn) {
  auto there = [&] {
    const X11Display::Pointer now = display.pointer();
    return now.x == x && now.y == y;
  };
  // Not xdotool's --sync: it waits for a move, which never comes when the
  // pointer is there already.
  if (!there()) xdotool({"mousemove", std::to_string(x), std::to_string(y)});
  return wait_for(there, turn, 10s);
}

std::optional<std::string> wait_windows_gone(X11Display& display, pid_t pid,
                                             const std::function<void()>& turn) {
  auto left = [&] {
    std::string titles;
    for (const X11Window& window : pid ? display.windows_of(pid) : display.client_windows()) {
      // The quotes are added even around an empty title, so an untitled window still makes the
      // text non-empty and keeps the wait going.
      if (window.top_level && window.mapped) titles += " '" + window.title + "'";
    }
    return titles;
  };
  if (wait_for([&] { return left().empty(); }, turn, 20s)) return std::nullopt;
  return "windows still on screen:" + left();
}

std::optional<std::string> screen_at_rest(X11Display& display) {
  // No `turn` is passed to either wait, so this suits windows of other processes; an event loop of
  // the calling thread would stand still meanwhile.
  if (auto left = wait_windows_gone(display, 0)) {
    return "an earlier test left its windows: " + *left;
  }
  if (auto failed = bring_input_to_rest(display)) {
    return "cannot bring input to rest: " + *failed;
  }
  return std::nullopt;
}

ClientWindows client_windows(X11Display& display, pid_t pid) {
  ClientWindows found;
  for (X11Window& window : display.windows_of(pid)) {
    if (!window.top_level) continue;
    // Counts unmapped top-level windows too; loader_shown() and main_shown() check the mapping.
    ++found.count;
    // A maximum size of exactly 300 by 300 marks the loader, and any other top-level window is
    // taken as the main one. If several fall in the same group the last one listed is kept, which
    // `count` reveals.
    if (window.max_size == std::pair{300, 300}) {
      found.loader = window;
    } else {
      found.main = window;
    }
  }
  return found;
}

}  // namespace shell::e2e
