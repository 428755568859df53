#pragma once

// The script bridge as one object: it speaks to pages for the application
// (their messages, window events, close requests), gives every new window
// its bootstrap scripts, and runs module commands on its task pool.

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/dispatcher.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/event_module.hpp"
#include "shell/bridge/module.hpp"
#include "shell/bridge/page_scripts.hpp"
#include "shell/bridge/remote_access.hpp"
#include "shell/runtime/application.hpp"
#include "shell/support/task_pool.hpp"

namespace shell::bridge {

class Bridge final : public runtime::PageChannel, public PageSink {
 public:
  // Draws the per-run names of the page's event functions and installs
  // itself on `app` (page channel and script provider).
  static support::Result<std::unique_ptr<Bridge>> create(runtime::Application& app,
                                                         std::size_t pool_threads = 4);
  ~Bridge() override;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  void add_module(std::unique_ptr<Module> module);
  void set_native_commands(NativeCommands& native) { native_ = &native; }

  // Creates a window with the bridge's bookkeeping: every page's window list
  // is updated and the others hear "bridge://window-created". Main thread.
  support::Result<runtime::WindowId> create_window(const runtime::WindowOptions& options);

  // Runs `work` on the main thread and waits for its result; never call it
  // from the main thread. Fails when the main thread drops the work (it is
  // shutting down).
  template <class T>
  support::Result<T> call_on_main(std::function<T()> work) {
    auto promise = std::make_shared<std::promise<T>>();
    auto answer = promise->get_future();
    // Only the closure holds the promise: a loop that drops the closure
    // unrun breaks the promise, and the wait below ends.
    app_.host().post(
        [promise = std::move(promise), work = std::move(work)] { promise->set_value(work()); });
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return support::error("failed to receive message from webview");
    }
  }

  runtime::Application& app() { return app_; }
  EventHub& events() { return events_; }
  const RunValues& run_values() const { return run_; }

  // PageChannel
  void on_page_message(const runtime::WindowRecord& window, runtime::PageMessage message) override;
  void on_window_event(const runtime::WindowRecord& window,
                       const runtime::WindowEvent& event) override;
  bool on_close_requested(const runtime::WindowRecord& window) override;

  // PageSink
  void run_in_document(runtime::WindowId window, runtime::DocumentId document,
                       std::string script) override;

 private:
  Bridge(runtime::Application& app, RunValues run, std::size_t pool_threads);

  runtime::Application& app_;
  RunValues run_;
  PageScriptOptions script_options_;
  RemoteAccessPolicy policy_;
  EventHub events_;
  NativeCommands* native_ = nullptr;
  std::vector<std::unique_ptr<Module>> modules_;
  Dispatcher dispatcher_;
  support::TaskPool pool_;  // last: its workers stop before the rest goes
};

}  // namespace shell::bridge
