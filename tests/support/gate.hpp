#pragma once

// Holds the threads that pass it until it is opened: a test's way to keep
// a request or a module's task in flight while something else happens.

#include <condition_variable>
#include <mutex>

namespace shell::testing {

class Gate {
 public:
  // Waits until the gate is open; counts the caller while it waits.
  void pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Waits until a caller has reached the gate since it was last closed.
  void wait_for_caller() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Ready for the next caller (the last one has gone through).
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    waiting_ = 0;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

}  // namespace shell::testing
