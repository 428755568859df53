#pragma once

// Looking at the X display from outside the program under test: its
// top-level windows, their titles, sizes and size limits, close requests the
// way a window manager sends them, a window manager, and screenshots.

#include <sys/types.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/support/process.hpp"

namespace shell::e2e {

struct X11Window {
  unsigned long id = 0;
  std::string title;         // _NET_WM_NAME, else WM_NAME
  std::optional<pid_t> pid;  // _NET_WM_PID
  int x = 0;                 // the client area's top-left corner on the screen
  int y = 0;
  int width = 0;  // the client window's own size
  int height = 0;
  bool mapped = false;
  // A top-level window of the program's own (not a group leader or a helper
  // window): it states a window type and is left to the window manager.
  bool top_level = false;
  // WM_NORMAL_HINTS limits, when set.
  std::optional<std::pair<int, int>> min_size;
  std::optional<std::pair<int, int>> max_size;
};

class X11Display {
 public:
  // Opens $DISPLAY; throws when there is none.
  X11Display();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  // Every client window (one with a title or a WM_CLASS) anywhere under the
  // root, frames of a window manager looked through.
  std::vector<X11Window> client_windows();
  std::vector<X11Window> windows_of(pid_t pid);
  std::optional<X11Window> find_by_title(const std::string& title);

  // Asks the window to close as a window manager does (WM_DELETE_WINDOW).
  void request_close(unsigned long window);
  // Asks the running window manager to close it (_NET_CLOSE_WINDOW).
  void request_close_through_manager(unsigned long window);
  void map(unsigned long window);

  // Pointer position on the screen and the buttons and modifier keys held
  // (the X key-and-button mask).
  struct Pointer {
    int x = 0;
    int y = 0;
    unsigned int mask = 0;
  };
  Pointer pointer();
  std::pair<int, int> screen_size();
  // Whether some client holds a grab of the pointer or the keyboard: tried
  // with a grab of our own, released at once.
  bool pointer_grabbed();
  bool keyboard_grabbed();
  // The window manager's frame extents (left, right, top, bottom), which it
  // sets once it manages the window; nullopt before that.
  std::optional<std::array<long, 4>> frame_extents(unsigned long window);
  // The owner of the window-manager selection of the screen (WM_S<n>); 0
  // when no window manager manages it. The owner goes with its client's
  // connection, unlike properties it left on the root window.
  unsigned long window_manager();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Openbox on the current display, until the value goes. Starting waits
// until it owns the screen's manager selection; stopping waits until it has
// let go of it, so a manager started next never meets the old one. Throws
// with the reason when it cannot take the screen.
class WindowManager {
 public:
  WindowManager();
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

 private:
  std::unique_ptr<TempDir> output_;
  std::unique_ptr<ChildProcess> process_;
};

// Saves the whole screen as PNG.
bool save_screenshot(const std::string& path);

// The colour of one pixel of a PNG (red, green, blue), via ImageMagick.
std::optional<std::array<int, 3>> pixel_of(const std::string& png, int x, int y);

}  // namespace shell::e2e
