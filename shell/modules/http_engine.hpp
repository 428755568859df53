#pragma once

// Runs HTTP transfers on a thread of its own, any number at once, so that
// requests never occupy the task pool the other commands use and a slow
// request never holds up another.

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/modules/http_curl.hpp"
#include "shell/modules/http_transfer.hpp"

namespace shell::modules {

class HttpEngine {
 public:
  HttpEngine();
  // Stops the thread; transfers still under way end with a failure.
  ~HttpEngine();
  HttpEngine(const HttpEngine&) = delete;
  HttpEngine& operator=(const HttpEngine&) = delete;

  // Takes the transfer and returns at once; its completion runs on the
  // transfer thread. Callable from any thread, including from a completion.
  void start(std::unique_ptr<HttpTransfer> transfer);

 private:
  void run();
  void add_incoming(std::vector<std::unique_ptr<HttpTransfer>> incoming);
  void collect_finished();

  CurlMultiPtr multi_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<HttpTransfer>> incoming_;  // guarded by mutex_
  bool stopping_ = false;                                // guarded by mutex_
  // Only the transfer thread touches these.
  std::map<CURL*, std::unique_ptr<HttpTransfer>> running_;
  std::thread thread_;
};

}  // namespace shell::modules
