#pragma once

#include <functional>

namespace shell::support {

// Something that runs closures on the main thread, in the order posted.
// post() may be called from any thread.
class MainThreadQueue {
 public:
  virtual ~MainThreadQueue() = default;
  virtual void post(std::function<void()> task) = 0;
};

}  // namespace shell::support
