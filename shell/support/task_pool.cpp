#include "shell/support/task_pool.hpp"

#include <algorithm>
#include <utility>

namespace shell::support {

TaskPool::TaskPool(std::size_t threads) {
  const std::size_t count = std::max<std::size_t>(threads, 1);
  workers_.reserve(count);
  try {
    for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { run_worker(); });
  } catch (...) {
    shut_down();
    throw;
  }
}

TaskPool::~TaskPool() {
  shut_down();
}

void TaskPool::post(std::function<void()> task) {
  if (!task) return;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskPool::shut_down() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  // Destroyed outside the lock (a closure's destructor may post, and is
  // ignored) and before joining, so that what they own is released promptly.
  dropped.clear();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
}

void TaskPool::run_worker() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // Tasks report failures through their own results; an escaped
      // exception is dropped so that the worker survives.
    }
  }
}

}  // namespace shell::support
