#include "shell/support/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace shell::support {
namespace {

// A latch the tests open by hand, to hold workers inside a task.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(TaskPool, EveryPostedTaskRunsOnce) {
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 1000;
  std::vector<std::atomic<int>> runs(kPosters * kPerPoster);
  std::atomic<int> done{0};
  std::promise<void> all_done;
  {
    TaskPool pool(3);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < kPerPoster; ++i) {
          pool.post([&, index = p * kPerPoster + i] {
            runs[index].fetch_add(1);
            if (done.fetch_add(1) + 1 == kPosters * kPerPoster) all_done.set_value();
          });
        }
      });
    }
    for (auto& poster : posters) poster.join();
    all_done.get_future().wait();
  }
  for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << i;
}

TEST(TaskPool, OneWorkerRunsTasksInPostingOrder) {
  std::vector<int> order;  // touched by the single worker only
  std::promise<void> finished;
  {
    TaskPool pool(1);
    for (int i = 0; i < 100; ++i) pool.post([&order, i] { order.push_back(i); });
    pool.post([&finished] { finished.set_value(); });
    finished.get_future().wait();
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(TaskPool, ZeroThreadsStillRunsTasks) {
  TaskPool pool(0);
  std::promise<int> answer;
  pool.post([&answer] { answer.set_value(42); });
  EXPECT_EQ(answer.get_future().get(), 42);
}

TEST(TaskPool, ThrowingTaskDoesNotKillItsWorker) {
  TaskPool pool(1);
  pool.post([] { throw std::runtime_error("boom"); });
  pool.post([] { throw 7; });
  std::promise<void> after;
  pool.post([&after] { after.set_value(); });
  after.get_future().wait();  // the only worker is still alive
}

// Opens a gate when destroyed.
class OpensOnDestruction {
 public:
  explicit OpensOnDestruction(Gate& gate) : gate_(gate) {}
  ~OpensOnDestruction() { gate_.open(); }

 private:
  Gate& gate_;
};

TEST(TaskPool, ShutdownFinishesRunningTasksAndDropsQueuedOnes) {
  Gate gate;
  std::promise<void> started;
  std::atomic<bool> running_finished{false};
  std::atomic<int> queued_ran{0};
  {
    TaskPool pool(1);
    pool.post([&] {
      started.set_value();
      gate.wait();
      running_finished = true;
    });
    // The only worker is held at the gate, so these stay queued. The gate
    // opens when the destructor drops them, which proves they were dropped
    // and lets the running task finish.
    auto opener = std::make_shared<OpensOnDestruction>(gate);
    for (int i = 0; i < 10; ++i) pool.post([&queued_ran, opener] { ++queued_ran; });
    opener.reset();
    started.get_future().wait();
  }
  EXPECT_TRUE(running_finished);
  EXPECT_EQ(queued_ran.load(), 0);
}

TEST(TaskPool, PostFromATaskAndDuringShutdownIsSafe) {
  std::promise<void> nested_ran;
  auto pool = std::make_unique<TaskPool>(2);
  TaskPool* raw = pool.get();
  pool->post([raw, &nested_ran] { raw->post([&nested_ran] { nested_ran.set_value(); }); });
  nested_ran.get_future().wait();

  // A task that keeps posting while the pool shuts down: the posts made after
  // shutdown began are ignored, and the destructor still returns.
  std::promise<void> looping;
  std::atomic<bool> stop{false};
  pool->post([raw, &looping, &stop] {
    looping.set_value();
    for (int i = 0; i < 100000 && !stop; ++i) raw->post([] {});
  });
  looping.get_future().wait();
  pool.reset();
  stop = true;
}

}  // namespace
}  // namespace shell::support
