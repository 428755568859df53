#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell::support {

// A fixed number of worker threads taking tasks in the order they were
// posted; with more than one worker, tasks may finish in another order.
//
// Shutdown (the destructor): tasks already running finish, tasks still
// queued are dropped without running (their closures are destroyed), and the
// workers are joined. post() is safe from any thread, including from a task;
// once shutdown has begun it drops the task. A task that throws loses its
// exception; the worker carries on. Tasks must not destroy their own pool.
class TaskPool {
 public:
  // At least one worker is started. Throws std::system_error, after joining
  // the workers it did start, if the system refuses a thread.
  explicit TaskPool(std::size_t threads);
  ~TaskPool();

  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void post(std::function<void()> task);

 private:
  void run_worker();
  void shut_down();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool stopping_ = false;                    // guarded by mutex_
  std::vector<std::thread> workers_;
};

}  // namespace shell::support
