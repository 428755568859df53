/*
 * Drives all transfers from one thread through a libcurl multi handle. start() queues a transfer
 * under the mutex and wakes the thread; run() moves the queue into the multi handle, lets libcurl
 * work and finishes what is done. A transfer belongs to the queue, then to running_, and leaves
 * through finish() or abandon().
 */
#include "shell/modules/http_engine.hpp"

#include <string>
#include <utility>

namespace shell::modules {

namespace {

constexpr int kIdleWaitMillis = 10'000;  // woken early by new work or libcurl's timers

}  // namespace

// Without a multi handle no thread is started, and start() abandons what it is given.
HttpEngine::HttpEngine() : multi_(curl_multi_init()) {
  if (multi_) thread_ = std::thread([this] { run(); });
}

HttpEngine::~HttpEngine() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  if (multi_) curl_multi_wakeup(multi_.get());
  if (thread_.joinable()) thread_.join();
  for (auto& [easy, transfer] : running_) {
    curl_multi_remove_handle(multi_.get(), easy);
    transfer->abandon("the HTTP client was shut down");
  }
  running_.clear();
  // Swapped out so that abandon() runs without the lock: a completion may call start(), which
  // takes the same non-recursive mutex.
  std::vector<std::unique_ptr<HttpTransfer>> incoming;
  {
    std::lock_guard lock(mutex_);
    incoming.swap(incoming_);
  }
  for (auto& transfer : incoming) transfer->abandon("the HTTP client was shut down");
}

void HttpEngine::start(std::unique_ptr<HttpTransfer> transfer) {
  if (!multi_) {
    transfer->abandon("cannot start the HTTP transfer thread");
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      incoming_.push_back(std::move(transfer));
    }
  }
  // Still set only when the queue refused it, since a moved-from unique_ptr is null.
  if (transfer) {
    transfer->abandon("the HTTP client was shut down");
    return;
  }
  curl_multi_wakeup(multi_.get());
}

void HttpEngine::run() {
  CURLM* multi = multi_.get();
  for (;;) {
    std::vector<std::unique_ptr<HttpTransfer>> incoming;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      incoming.swap(incoming_);
    }
    add_incoming(std::move(incoming));
    int still_running = 0;
    curl_multi_perform(multi, &still_running);
    collect_finished();
    // A wakeup sent before this call is not lost: it makes the poll return at once, so a transfer
    // started by a completion just above need not wait.
    curl_multi_poll(multi, nullptr, 0, kIdleWaitMillis, nullptr);
  }
}

void HttpEngine::add_incoming(std::vector<std::unique_ptr<HttpTransfer>> incoming) {
  for (auto& transfer : incoming) {
    CURL* easy = transfer->easy();
    const CURLMcode code = curl_multi_add_handle(multi_.get(), easy);
    if (code != CURLM_OK) {
      transfer->abandon(curl_multi_strerror(code));
      continue;
    }
    running_.emplace(easy, std::move(transfer));
  }
}

void HttpEngine::collect_finished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    // Copied out first, because removing the handle invalidates the message.
    CURL* easy = message->easy_handle;
    const CURLcode result = message->data.result;
    curl_multi_remove_handle(multi_.get(), easy);
    auto found = running_.find(easy);
    if (found == running_.end()) continue;
    std::unique_ptr<HttpTransfer> transfer = std::move(found->second);
    running_.erase(found);
    transfer->finish(result);
  }
}

}  // namespace shell::modules
