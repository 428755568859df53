// The main thread's queue as the backends keep it, with the main thread
// played by the test's thread and a loop that drains when it is asked to.

#include "shell/runtime/posted_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shell::runtime {
namespace {

// A loop's wake-up: set by the queue's wake, waited for by the main thread.
class Doorbell {
 public:
  // The queue's wake: under the queue's lock, so it only flags and notifies.
  bool ring() {
    {
      std::lock_guard lock(mutex_);
      ++rings_;
      rung_ = true;
    }
    cv_.notify_one();
    return true;
  }
  // Waits until rung (or `done` holds) and clears the flag.
  template <class Done>
  void wait(Done done) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(50), [&] { return rung_ || done(); });
    rung_ = false;
  }
  int rings() {
    std::lock_guard lock(mutex_);
    return rings_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool rung_ = false;
  int rings_ = 0;
};

// Many threads post closures and scripts while the main thread drains: every
// closure runs exactly once, on the main thread, each poster's work in the
// order it was posted, and every script reaches its window once, in order.
TEST(PostedWork, ManyThreadsPostWhileTheMainThreadDrains) {
  constexpr int kPosters = 4;
  constexpr int kPerPoster = 2000;
  Doorbell doorbell;
  PostedWork work([&] { return doorbell.ring(); });

  const std::thread::id main_thread = std::this_thread::get_id();
  std::vector<int> runs(kPosters * kPerPoster, 0);  // main thread only
  std::vector<int> next(kPosters, 0);               // main thread only
  std::vector<std::string> seen(kPosters);          // scripts per window, main thread only
  int out_of_order = 0;
  int off_main = 0;
  int ran = 0;
  int takes = 0;

  std::atomic<int> posters_done{0};
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([&, p] {
      for (int i = 0; i < kPerPoster; ++i) {
        work.post([&, p, i] {
          if (std::this_thread::get_id() != main_thread) ++off_main;
          ++runs[p * kPerPoster + i];
          if (next[p] != i) ++out_of_order;
          next[p] = i + 1;
          ++ran;
        });
        // Window p + 1 gets this poster's scripts, sometimes several in a row.
        work.post_script(p + 1, 7, "s[" + std::to_string(i) + "];");
        if (i % 3 == 0) work.post_script(p + 1, 7, "+;");
      }
      ++posters_done;
    });
  }

  const auto drain = [&] {
    ++takes;
    for (auto& item : work.take()) {
      if (item.scripts) {
        const WindowId window = item.scripts->window();
        ASSERT_GE(window, 1u);
        ASSERT_LE(window, WindowId{kPosters});
        seen[window - 1] += item.scripts->text() + "|";
      } else {
        item.task();
      }
    }
  };
  const auto finished = [&] { return posters_done == kPosters && ran == kPosters * kPerPoster; };
  while (!finished()) {
    doorbell.wait(finished);
    drain();
  }
  for (auto& poster : posters) poster.join();
  drain();  // the scripts posted after the last closure

  EXPECT_EQ(off_main, 0);
  EXPECT_EQ(out_of_order, 0);
  for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], 1) << i;
  // The loop was asked at most once per drain (and once more for work that
  // arrived after the last one).
  EXPECT_LE(doorbell.rings(), takes + 1);
  // Each window's scripts arrived once each and in order, joined or alone.
  for (int p = 0; p < kPosters; ++p) {
    std::size_t at = 0;
    int count = 0;
    for (auto from = seen[p].find("s["); from != std::string::npos;
         from = seen[p].find("s[", from + 1)) {
      ++count;
    }
    EXPECT_EQ(count, kPerPoster) << "window " << p + 1;
    for (int i = 0; i < kPerPoster; ++i) {
      const std::string script = "s[" + std::to_string(i) + "];";
      const std::size_t found = seen[p].find(script, at);
      ASSERT_NE(found, std::string::npos) << "window " << p + 1 << " script " << i;
      at = found + script.size();
    }
  }
}

TEST(PostedWork, ScriptsForOneDocumentInARowAreJoinedAndNothingElseIs) {
  int rings = 0;
  PostedWork work([&] {
    ++rings;
    return true;
  });
  work.post_script(1, 10, "a();");
  work.post_script(1, 10, "b();");  // joined: no second request
  work.post_script(1, 11, "n();");  // the window's next document: an item of its own
  work.post_script(2, 20, "c();");  // another window: an item of its own
  work.post([] {});
  work.post_script(2, 20, "d();");  // after a closure: not joined to c()
  EXPECT_EQ(rings, 1);
  auto items = work.take();
  ASSERT_EQ(items.size(), 5u);
  ASSERT_TRUE(items[0].scripts);
  EXPECT_EQ(items[0].scripts->window(), 1u);
  EXPECT_EQ(items[0].scripts->document(), 10u);
  EXPECT_LT(items[0].scripts->text().find("a();"), items[0].scripts->text().find("b();"));
  EXPECT_EQ(items[1].scripts->document(), 11u);
  EXPECT_EQ(items[1].scripts->text(), "n();");
  EXPECT_EQ(items[2].scripts->text(), "c();");
  EXPECT_FALSE(items[3].scripts);
  EXPECT_EQ(items[4].scripts->text(), "d();");

  work.post_script(1, 10, "e();");
  EXPECT_EQ(rings, 2);  // asked again after the take
}

TEST(PostedWork, AFailedOrPutOffRequestIsMadeAgainByRewake) {
  bool accept = false;
  int asked = 0;
  PostedWork work([&] {
    ++asked;
    return accept;
  });
  work.post([] {});
  work.post([] {});  // the first request failed: every post asks again
  EXPECT_EQ(asked, 2);
  accept = true;
  work.rewake();
  EXPECT_EQ(asked, 3);
  work.post([] {});
  EXPECT_EQ(asked, 3);  // a request is out

  work.put_off();  // the drain came at a bad moment
  work.post([] {});
  EXPECT_EQ(asked, 4);
  work.put_off();
  work.rewake();
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(work.take().size(), 4u);
  work.rewake();  // nothing waits
  EXPECT_EQ(asked, 5);
}

// Closing drops the queue outside its lock: a closure whose destruction
// posts (as a closure holding the last reference to something may) neither
// deadlocks nor lands in the queue.
TEST(PostedWork, CloseDropsWorkAndLaterPostsAndSaysWhetherARequestWasOut) {
  std::atomic<int> asked{0};
  auto work = std::make_unique<PostedWork>([&] {
    ++asked;
    return true;
  });
  EXPECT_FALSE(PostedWork([] { return true; }).close());

  struct PostsWhenDestroyed {
    PostedWork* work;
    ~PostsWhenDestroyed() {
      work->post([] { ADD_FAILURE() << "ran after close"; });
    }
  };
  auto poster = std::make_shared<PostsWhenDestroyed>(PostsWhenDestroyed{work.get()});
  bool ran = false;
  work->post([poster, &ran] { ran = true; });
  poster.reset();
  EXPECT_TRUE(work->close());
  EXPECT_FALSE(ran);
  work->post([&ran] { ran = true; });
  work->post_script(1, 1, "x();");
  EXPECT_TRUE(work->take().empty());
  EXPECT_EQ(asked.load(), 1);
  EXPECT_FALSE(work->close());
}

// Posters still posting while the main thread closes the queue: nothing
// posted is run after the close, and the wake is not called after it.
TEST(PostedWork, PostersRacingTheCloseAreDropped) {
  std::atomic<bool> closed{false};
  std::atomic<int> woken_after_close{0};
  PostedWork work([&] {
    if (closed) ++woken_after_close;
    return true;
  });
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int p = 0; p < 3; ++p) {
    posters.emplace_back([&] {
      while (!stop) {
        work.post([] {});
        work.post_script(1, 1, "x();");
      }
    });
  }
  for (int i = 0; i < 50; ++i) (void)work.take();
  work.close();
  closed = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  stop = true;
  for (auto& poster : posters) poster.join();
  EXPECT_TRUE(work.take().empty());
  EXPECT_EQ(woken_after_close.load(), 0);
}

}  // namespace
}  // namespace shell::runtime
