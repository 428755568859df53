#pragma once

// Watches the X display for top-level windows being mapped and unmapped, as
// the start-up figures need to time "the window is on screen". Meant for a
// display without a window manager, where top-level windows are children of
// the root window.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace shell::bench {

struct MapChange {
  std::chrono::steady_clock::time_point at;  // when the event was read
  unsigned long window = 0;
  bool mapped = false;
  std::optional<pid_t> pid;  // _NET_WM_PID
  int width = 0;
  int height = 0;
};

class MapWatch {
 public:
  // Opens $DISPLAY; throws when there is none.
  MapWatch();
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  // Forgets the changes seen so far.
  void clear();
  // The first change (seen now or earlier, since `clear`) that `want`
  // accepts, or nullopt when none comes before `deadline`.
  std::optional<MapChange> wait(const std::function<bool(const MapChange&)>& want,
                                std::chrono::steady_clock::time_point deadline);

 private:
  void read_pending();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell::bench
