#pragma once

// The main thread's queue of posted work, as every backend keeps it: closures
// and scripts for documents of windows, posted from any thread and taken by the main
// thread in the order they were posted. Scripts for one document posted
// with nothing between them are joined into one evaluation (ScriptBatch).
//
// The backend's loop learns that work waits through `wake`, which is asked
// once and not again until the loop has taken the work (or put it off): one
// idle source or one window message stands for any number of posts.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "shell/runtime/script_batch.hpp"
#include "shell/runtime/window_types.hpp"

namespace shell::runtime {

class PostedWork {
 public:
  // One posted closure, or scripts for one document of a window.
  struct Item {
    std::function<void()> task;
    std::optional<ScriptBatch> scripts;
  };

  // Asks the loop to drain soon. Called with the queue's lock held, from
  // whichever thread posts: it must neither post nor block. Returns whether
  // the request went out; one that did not is made again by rewake().
  using Wake = std::function<bool()>;

  explicit PostedWork(Wake wake);
  ~PostedWork();
  PostedWork(const PostedWork&) = delete;
  PostedWork& operator=(const PostedWork&) = delete;

  // Any thread. After close() the work is dropped.
  void post(std::function<void()> task);
  void post_script(WindowId window, DocumentId document, std::string script);

  // Main thread, when the loop drains: everything queued, in order; the next
  // post asks for a drain again.
  std::deque<Item> take();
  // Main thread, when the loop drains but the work must wait (a task further
  // up the stack is still running): the request is spent, the work stays.
  void put_off();
  // Main thread: asks for a drain if work waits and no request is out (after
  // a request that failed, or work that was put off).
  void rewake();

  // Drops what is queued and every later post; `wake` is not called again.
  // Returns whether a drain request was still out, so that the backend can
  // withdraw it. The dropped closures are destroyed outside the lock, so one
  // whose destruction posts does not deadlock.
  bool close();

 private:
  void wake_locked();

  const Wake wake_;
  std::mutex mutex_;
  std::deque<Item> items_;  // guarded by mutex_
  bool requested_ = false;  // a drain request is out; guarded by mutex_
  bool closed_ = false;     // guarded by mutex_
};

}  // namespace shell::runtime
