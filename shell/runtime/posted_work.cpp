/*
 * Queues closures and scripts under one mutex and keeps at most one drain request out to the loop.
 * A post sets requested_ through wake_locked(); take() and put_off() clear it, so a later post or
 * rewake() can ask again. close() empties the queue and shuts out later posts.
 */
#include "shell/runtime/posted_work.hpp"

#include <utility>

namespace shell::runtime {

PostedWork::PostedWork(Wake wake) : wake_(std::move(wake)) {}

PostedWork::~PostedWork() {
  close();
}

void PostedWork::post(std::function<void()> task) {
  if (!task) return;
  std::lock_guard lock(mutex_);
  if (closed_) return;  // the closure goes once the lock is released
  items_.push_back(Item{std::move(task), std::nullopt});
  wake_locked();
}

void PostedWork::post_script(WindowId window, DocumentId document, std::string script) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // Only the last item may grow, so a script cannot overtake a closure queued before it.
  if (!items_.empty() && items_.back().scripts &&
      items_.back().scripts->add(window, document, script)) {
    return;  // the request made for the batch covers it
  }
  items_.push_back(Item{{}, ScriptBatch(window, document, std::move(script))});
  wake_locked();
}

std::deque<PostedWork::Item> PostedWork::take() {
  std::deque<Item> taken;
  std::lock_guard lock(mutex_);
  requested_ = false;
  taken.swap(items_);
  return taken;
}

void PostedWork::put_off() {
  std::lock_guard lock(mutex_);
  requested_ = false;
}

void PostedWork::rewake() {
  std::lock_guard lock(mutex_);
  if (!items_.empty()) wake_locked();
}

bool PostedWork::close() {
  std::deque<Item> dropped;
  bool requested = false;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(items_);
    requested = requested_;
    requested_ = false;
  }
  return requested;
}

void PostedWork::wake_locked() {
  if (requested_ || closed_ || !wake_) return;
  // A wake that fails leaves requested_ false, so the next queued item or rewake() asks again.
  requested_ = wake_();
}

}  // namespace shell::runtime
