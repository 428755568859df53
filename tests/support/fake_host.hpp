#pragma once

// A host without a display, for tests of everything above the host seam:
// windows are records, scripts are collected, posted work waits in a queue
// the test drains.

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/runtime/host.hpp"

namespace shell::testing {

class FakeHost final : public runtime::Host {
 public:
  struct Window {
    runtime::WindowOptions options;
    runtime::WebviewSettings settings;
    std::string url;                   // current top-level address
    runtime::DocumentId document = 0;  // the top document
    std::vector<std::string> scripts;  // run in the top document, in order
    // Those of `scripts` that came through post_script(): the bridge's answers.
    std::vector<std::string> posted_scripts;
    runtime::WindowState state;
    // Scripts meant for a document that had ended: never run. Those of them
    // that came through post_script() (answers) are also in
    // dropped_posted_scripts.
    std::vector<std::string> dropped_scripts;
    std::vector<std::string> dropped_posted_scripts;
  };

  std::string app_origin() const override { return "tivalona://localhost"; }
  void set_delegate(runtime::HostDelegate* delegate) override { delegate_ = delegate; }
  runtime::HostDelegate* delegate() const { return delegate_; }

  int run() override;
  void quit(int status) override;
  [[noreturn]] void exit_process(int status) override;
  void post(std::function<void()> task) override;
  // Waits on the host's own clock, which only advance() moves.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override;

  // Runs posted work until none is left (work may post more); returns how
  // many closures ran. Call on the test's thread, which plays the main thread.
  int drain();
  // Waits (briefly, for work posted by pool threads) until at least `count`
  // closures ran.
  int drain_until(const std::function<bool()>& done, int max_ms = 5000);
  // Moves the host's clock on by `by`, running each delayed task that falls
  // due on the way at its time (tasks they delay in turn included).
  void advance(std::chrono::milliseconds by);
  std::chrono::milliseconds now() const { return now_; }

  runtime::Result<runtime::WindowId> create_window(
      const runtime::WindowOptions& options, const runtime::WebviewSettings& settings) override;
  void destroy_window(runtime::WindowId window) override;
  runtime::Result<void> evaluate_script(runtime::WindowId window,
                                        const std::string& script) override;
  runtime::Result<void> load_url(runtime::WindowId window, const std::string& url) override;
  runtime::Result<void> evaluate_in_document(runtime::WindowId window, runtime::DocumentId document,
                                             const std::string& script) override;
  runtime::DocumentId current_document(runtime::WindowId window) const override;
  void post_script(runtime::WindowId window, runtime::DocumentId document,
                   std::string script) override;
  std::string current_url(runtime::WindowId window) const override;
  runtime::Result<runtime::WindowState> window_state(runtime::WindowId window) const override;
  runtime::Result<void> apply(runtime::WindowId window,
                              const runtime::WindowCommand& command) override;
  std::vector<runtime::Monitor> available_monitors() const override { return monitors_; }
  std::optional<runtime::Monitor> primary_monitor() const override;
  std::optional<runtime::Monitor> current_monitor(runtime::WindowId window) const override;
  runtime::Result<std::string> read_clipboard_text(runtime::ClipboardError* error) override;
  runtime::Result<void> write_clipboard_text(const std::string& text,
                                             runtime::ClipboardError* error) override;
  runtime::Result<void> open_with_default_handler(const std::string& address) override;
  runtime::Result<void> start_program(const std::string& program,
                                      const std::string& argument) override;
  std::optional<std::string> data_folder() const override { return profile_folder; }
  runtime::Result<runtime::InstanceRole> claim_single_instance(
      const std::string& instance, std::function<void()> on_activate) override;

  // Test controls and observations.
  Window* window(runtime::WindowId id);
  std::optional<runtime::WindowId> id_of(const std::string& label) const;
  // The address of the window's document, which stays the same document
  // (as history state changes it).
  void set_url(runtime::WindowId id, std::string url);
  // A new document at `url` takes the window's place, reported as the
  // engines report it (DocumentEnded, then PageLoaded).
  void navigate(runtime::WindowId id, std::string url);
  // A text as the window's top document posts it: stamped with its address
  // and identity.
  runtime::PageMessage page_message(runtime::WindowId id, std::string text) const;
  std::vector<std::string> take_scripts(runtime::WindowId id);
  std::vector<std::string> take_posted_scripts(runtime::WindowId id);
  std::vector<std::string> take_dropped_posted_scripts(runtime::WindowId id);
  // Discards the closures waiting to run and every one posted from now on,
  // as a loop that has ended does: work waiting for the main thread learns
  // that it will not run.
  void stop_loop();
  std::vector<runtime::WindowCommand> applied;
  // The window each of `applied` went to, in the same order.
  std::vector<runtime::WindowId> applied_to;
  std::vector<std::string> opened;
  // Every load_url, in order, with the host's clock at the time.
  struct Load {
    runtime::WindowId window;
    std::string url;
    std::chrono::milliseconds at;
  };
  std::vector<Load> loads;
  std::vector<std::pair<std::string, std::string>> started;
  std::optional<std::string> clipboard;
  // Clipboard reads and writes fail with this while it is set.
  std::optional<runtime::ClipboardError> clipboard_failure;
  // Opening an address and starting a program fail with this while it is set.
  std::optional<std::string> open_failure;
  // Calls of main-thread-only members (clipboard, opening, starting programs)
  // from another thread than the one that made the host.
  std::atomic<int> calls_off_main_thread{0};
  std::vector<runtime::Monitor> monitors_;
  std::optional<std::string> fail_next_window;  // create_window fails once with this text
  // The next n closures posted are discarded unrun, as by a loop that stopped.
  int drop_posts = 0;
  std::optional<int> quit_status;
  // Single instance: what claiming answers (an error while `claim_failure`
  // is set), the name claimed, and what a later start would reach.
  std::optional<std::string> profile_folder;  // what data_folder() answers
  runtime::InstanceRole claim_role = runtime::InstanceRole::kPrimary;
  std::optional<std::string> claim_failure;
  std::optional<std::string> claimed_instance;
  std::function<void()> on_activate;
  std::optional<int> exit_status;  // exit_process throws ExitCalled after setting it
  // exit_status, for an exit that may come from another thread.
  std::optional<int> exit_status_seen() const;

  struct ExitCalled {
    int status;
  };

 private:
  void note_main_thread_call();
  runtime::Result<void> run_script(runtime::WindowId window, runtime::DocumentId document,
                                   const std::string& script, bool posted);

  runtime::HostDelegate* delegate_ = nullptr;
  const std::thread::id main_thread_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> posted_;
  std::chrono::milliseconds now_{0};
  std::multimap<std::chrono::milliseconds, std::function<void()>> timers_;
  bool stopped_ = false;  // guarded by mutex_
  std::map<runtime::WindowId, Window> windows_;
  runtime::WindowId next_id_ = 1;
  runtime::DocumentId next_document_ = 101;  // unlike any window identity
};

}  // namespace shell::testing
