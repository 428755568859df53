/*
 * Records map and unmap events of the root window's children on an X connection of its own and
 * lets a caller wait for one that fits. The constructor subscribes to the events; after that,
 * wait() and clear() drain the queue through read_pending(), which appends to `seen`. Nothing runs
 * in the background, so a change is timed when one of these calls reads it. Call clear() before
 * starting a process, so that older changes cannot satisfy the next wait().
 */
#include "tests/bench/startup/map_watch.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <stdexcept>
#include <vector>

namespace shell::bench {

struct MapWatch::Impl {
  Display* display = nullptr;
  Atom pid_atom = None;
  std::vector<MapChange> seen;

  std::optional<pid_t> pid_of(Window window) const {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &actual, &format,
                           &count, &remaining, &data) != Success ||
        !data) {
      return std::nullopt;
    }
    std::optional<pid_t> pid;
    // Xlib hands out 32-bit property items as an array of long, even where long has 64 bits, hence
    // the cast.
    if (count == 1) pid = pid_t(*reinterpret_cast<long*>(data));
    XFree(data);
    return pid;
  }
};

namespace {

// A window may be gone by the time it is looked at.
int ignore_x_error(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

MapWatch::MapWatch() : impl_(std::make_unique<Impl>()) {
  // Xlib's default handler ends the process on a protocol error. The replacement holds for the
  // whole process, not just this connection.
  XSetErrorHandler(ignore_x_error);
  impl_->display = XOpenDisplay(nullptr);
  if (!impl_->display) throw std::runtime_error("no X display");
  impl_->pid_atom = XInternAtom(impl_->display, "_NET_WM_PID", False);
  XSelectInput(impl_->display, DefaultRootWindow(impl_->display), SubstructureNotifyMask);
  XSync(impl_->display, False);
}

MapWatch::~MapWatch() {
  XCloseDisplay(impl_->display);
}

void MapWatch::clear() {
  read_pending();
  impl_->seen.clear();
}

void MapWatch::read_pending() {
  while (XPending(impl_->display)) {
    XEvent event;
    XNextEvent(impl_->display, &event);
    if (event.type != MapNotify && event.type != UnmapNotify) continue;
    MapChange change;
    change.at = std::chrono::steady_clock::now();
    change.mapped = event.type == MapNotify;
    change.window = change.mapped ? event.xmap.window : event.xunmap.window;
    change.pid = impl_->pid_of(change.window);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(impl_->display, change.window, &attributes)) {
      change.width = attributes.width;
      change.height = attributes.height;
    }
    impl_->seen.push_back(change);
  }
}

std::optional<MapChange> MapWatch::wait(const std::function<bool(const MapChange&)>& want,
                                        std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    read_pending();
    for (const MapChange& change : impl_->seen) {
      // Changes stay in `seen` after a match, so successive waits can ask for events in another
      // order than they came.
      if (want(change)) return change;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
    pollfd entry{ConnectionNumber(impl_->display), POLLIN, 0};
    // The added 1 rounds up: with 0.4 ms left the count is 0, and poll(0) would spin.
    poll(&entry, 1,
         int(std::min<long long>(
             200, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1)));
  }
}

}  // namespace shell::bench
