/*
 * Keeps windows, queued closures, timers and the clipboard in memory, and lets the test decide
 * when work runs. Closures from any thread wait in one queue until drain() runs them on the
 * calling thread, while delayed ones wait for advance() to move a clock that real time does not
 * touch. Scripts are sorted by document number: one aimed at a document that has been replaced is
 * recorded as dropped. A mutex guards the queue, timers and windows, and is released before
 * closures or the delegate are called, since both may call back into the host.
 */
#include "tests/support/fake_host.hpp"

#include <chrono>
#include <cmath>
#include <thread>
#include <type_traits>

namespace shell::testing {

int FakeHost::run() {
  // Does not block: it runs what is queued, then returns the status quit() left, or 0 if there is
  // none.
  drain();
  return quit_status.value_or(0);
}

void FakeHost::quit(int status) {
  quit_status = status;
}

void FakeHost::exit_process(int status) {
  {
    // Locked because exit_status_seen() may read the status from another thread.
    std::lock_guard lock(mutex_);
    exit_status = status;
  }
  // Throwing keeps the promise not to return while letting the test go on.
  throw ExitCalled{status};
}

void FakeHost::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  // Checked first, so posts to a stopped loop do not use up `drop_posts`. A discarded closure is a
  // parameter and so outlives the lock guard: its captures are destroyed after the mutex is
  // released.
  if (stopped_) return;
  if (drop_posts > 0) {
    --drop_posts;
    return;
  }
  posted_.push_back(std::move(task));
}

void FakeHost::stop_loop() {
  std::deque<std::function<void()>> discarded;
  {
    std::lock_guard lock(mutex_);
    // Set in the same locked step as the swap, so no closure can slip into the queue between the
    // two.
    stopped_ = true;
    discarded.swap(posted_);
  }
  // Destroyed outside the lock: a closure's captures may wake a thread that posts.
}

int FakeHost::drain() {
  int ran = 0;
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return ran;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    // Runs unlocked: the mutex is not recursive, so a task that posts or touches a window would
    // deadlock under it.
    task();
    ++ran;
  }
}

void FakeHost::post_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mutex_);
  // Keyed by the absolute due time. Tasks due at the same moment keep the order in which they were
  // added.
  timers_.emplace(now_ + delay, std::move(task));
}

void FakeHost::advance(std::chrono::milliseconds by) {
  const std::chrono::milliseconds until = now_ + by;
  while (true) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      auto first = timers_.begin();
      // A task due exactly at `until` still runs.
      if (first == timers_.end() || first->first > until) break;
      // The clock is moved before the task runs, so a delay it sets counts from its own due time.
      // With advance(100) from 0, a task at 30 that asks for 50 more is due at 80 and runs in this
      // same call.
      now_ = first->first;
      task = std::move(first->second);
      timers_.erase(first);
    }
    task();
    // Work the timer posted runs before the next timer, at the same clock time.
    drain();
  }
  std::lock_guard lock(mutex_);
  // Covers the stretch after the last due task, or the whole step if none was due.
  now_ = until;
}

int FakeHost::drain_until(const std::function<bool()>& done, int max_ms) {
  int ran = 0;
  // Real time, not the host's clock, because it waits for other threads.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(max_ms);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    int now = drain();
    ran += now;
    // Sleeps only when the queue was empty, to give those threads time to post.
    if (now == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Runs once more in either case, so closures queued when the condition came true or time ran out
  // are not left behind.
  return ran + drain();
}

runtime::Result<runtime::WindowId> FakeHost::create_window(
    const runtime::WindowOptions& options, const runtime::WebviewSettings& settings) {
  // Fails before an id is taken, so the next window gets the number this one would have had.
  if (fail_next_window) {
    std::string text = std::move(*fail_next_window);
    fail_next_window.reset();
    return support::error(std::move(text));
  }
  runtime::WindowId id = next_id_++;
  // Filled by position, so the values must follow the field order of Window. The document stays 0
  // until its number is drawn under the lock.
  Window window{options, settings, settings.start_url, 0, {}, {}, {}, {}, {}};
  window.state.title = options.title;
  window.state.visible = options.visible;
  window.state.resizable = options.resizable;
  window.state.decorated = options.decorations;
  window.state.inner_size = {static_cast<std::uint32_t>(options.width),
                             static_cast<std::uint32_t>(options.height)};
  std::lock_guard lock(mutex_);
  window.document = next_document_++;
  windows_.emplace(id, std::move(window));
  return id;
}

void FakeHost::destroy_window(runtime::WindowId id) {
  {
    std::lock_guard lock(mutex_);
    // An unknown id ends here, so destroying a window twice reports Destroyed once.
    if (windows_.erase(id) == 0) return;
  }
  if (delegate_) delegate_->on_window_event(id, runtime::event::Destroyed{});
}

runtime::Result<void> FakeHost::evaluate_script(runtime::WindowId id, const std::string& script) {
  return run_script(id, 0, script, false);
}

runtime::Result<void> FakeHost::evaluate_in_document(runtime::WindowId id,
                                                     runtime::DocumentId document,
                                                     const std::string& script) {
  // A caller's 0 means no document, but run_script() takes 0 as whichever is there. It is turned
  // into the highest number, which matches no document here, so the script is dropped rather than
  // run in the wrong page.
  return run_script(id, document ? document : ~runtime::DocumentId{0}, script, false);
}

runtime::DocumentId FakeHost::current_document(runtime::WindowId id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  return it == windows_.end() ? 0 : it->second.document;
}

void FakeHost::post_script(runtime::WindowId id, runtime::DocumentId document, std::string script) {
  // The document is compared when the closure runs, not now: a navigation in between sends the
  // script to the dropped lists.
  post([this, id, document, script = std::move(script)] {
    (void)run_script(id, document ? document : ~runtime::DocumentId{0}, script, true);
  });
}

// `document` 0: whichever document is there; else only that one.
runtime::Result<void> FakeHost::run_script(runtime::WindowId id, runtime::DocumentId document,
                                           const std::string& script, bool posted) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return support::error("the window is gone");
  if (document != 0 && document != it->second.document) {
    it->second.dropped_scripts.push_back(script);
    if (posted) it->second.dropped_posted_scripts.push_back(script);
    // A dropped script still counts as success; only a missing window is an error.
    return {};
  }
  it->second.scripts.push_back(script);
  if (posted) it->second.posted_scripts.push_back(script);
  return {};
}

runtime::Result<void> FakeHost::load_url(runtime::WindowId id, const std::string& url) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return support::error("the window is gone");
  // Changes the address alone. The document number stays and no event is sent; navigate() does
  // both.
  it->second.url = url;
  loads.push_back(Load{id, url, now_});
  return {};
}

std::string FakeHost::current_url(runtime::WindowId id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  return it == windows_.end() ? std::string() : it->second.url;
}

runtime::Result<runtime::WindowState> FakeHost::window_state(runtime::WindowId id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return support::error("the window is gone");
  return it->second.state;
}

runtime::Result<void> FakeHost::apply(runtime::WindowId id, const runtime::WindowCommand& command) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return support::error("the window is gone");
  // Recorded once the window is known to exist, so `applied` and `applied_to` stay in step and
  // hold no failed command.
  applied.push_back(command);
  applied_to.push_back(id);
  auto& state = it->second.state;
  // Commands without a branch below are recorded but change no state.
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        namespace cmd = runtime::command;
        if constexpr (std::is_same_v<C, cmd::Show>) state.visible = true;
        if constexpr (std::is_same_v<C, cmd::Hide>) state.visible = false;
        if constexpr (std::is_same_v<C, cmd::Minimize>) state.minimized = true;
        if constexpr (std::is_same_v<C, cmd::Unminimize>) state.minimized = false;
        if constexpr (std::is_same_v<C, cmd::Maximize>) state.maximized = true;
        if constexpr (std::is_same_v<C, cmd::Unmaximize>) state.maximized = false;
        if constexpr (std::is_same_v<C, cmd::SetResizable>) state.resizable = c.value;
        if constexpr (std::is_same_v<C, cmd::SetTitle>) state.title = c.title;
        if constexpr (std::is_same_v<C, cmd::SetSize>) {
          // Like a real window system: logical values scaled to device pixels.
          state.inner_size = std::visit(
              [&](const auto& size) -> runtime::PhysicalSize {
                using S = std::decay_t<decltype(size)>;
                if constexpr (std::is_same_v<S, runtime::PhysicalSize>) {
                  return size;
                } else {
                  // A logical width of 800 at scale 1.5 becomes 1200 pixels, rounded to the
                  // nearest whole one.
                  return {
                      static_cast<std::uint32_t>(std::lround(size.width * state.scale_factor)),
                      static_cast<std::uint32_t>(std::lround(size.height * state.scale_factor))};
                }
              },
              c.size);
        }
      },
      command);
  return {};
}

runtime::Result<runtime::InstanceRole> FakeHost::claim_single_instance(
    const std::string& instance, std::function<void()> activate) {
  // Noted before the outcome is decided, so a test can check the name even when claiming fails.
  claimed_instance = instance;
  if (claim_failure) return support::error(*claim_failure);
  // Kept only for the primary instance, the one a later start would wake.
  if (claim_role == runtime::InstanceRole::kPrimary) on_activate = std::move(activate);
  return claim_role;
}

std::optional<runtime::Monitor> FakeHost::primary_monitor() const {
  // The first monitor in the list counts as the primary one, and as the current one for any
  // window.
  if (monitors_.empty()) return std::nullopt;
  return monitors_.front();
}

std::optional<runtime::Monitor> FakeHost::current_monitor(runtime::WindowId) const {
  return primary_monitor();
}

std::optional<int> FakeHost::exit_status_seen() const {
  std::lock_guard lock(mutex_);
  return exit_status;
}

void FakeHost::note_main_thread_call() {
  // Counts the call instead of failing it, so the test can check the total at the end.
  if (std::this_thread::get_id() != main_thread_) ++calls_off_main_thread;
}

runtime::Result<std::string> FakeHost::read_clipboard_text(runtime::ClipboardError* error) {
  note_main_thread_call();
  std::lock_guard lock(mutex_);
  // A set failure wins over any clipboard content. `error` may be null, and the returned text is
  // the same either way.
  if (clipboard_failure) {
    if (error) *error = *clipboard_failure;
    return support::error("clipboard failure");
  }
  // No value means an empty clipboard and is an error; an empty string is a text and reads
  // normally.
  if (!clipboard) {
    if (error) error->kind = runtime::ClipboardFailure::kEmpty;
    return support::error("empty");
  }
  return *clipboard;
}

runtime::Result<void> FakeHost::write_clipboard_text(const std::string& text,
                                                     runtime::ClipboardError* error) {
  note_main_thread_call();
  std::lock_guard lock(mutex_);
  if (clipboard_failure) {
    if (error) *error = *clipboard_failure;
    return support::error("clipboard failure");
  }
  // Reached only without a failure, so a refused write leaves the old text in place.
  clipboard = text;
  return {};
}

runtime::Result<void> FakeHost::open_with_default_handler(const std::string& address) {
  note_main_thread_call();
  std::lock_guard lock(mutex_);
  // A refused address is not added to `opened`; start_program() shares this failure and treats
  // `started` alike.
  if (open_failure) return support::error(*open_failure);
  opened.push_back(address);
  return {};
}

runtime::Result<void> FakeHost::start_program(const std::string& program,
                                              const std::string& argument) {
  note_main_thread_call();
  std::lock_guard lock(mutex_);
  if (open_failure) return support::error(*open_failure);
  started.emplace_back(program, argument);
  return {};
}

FakeHost::Window* FakeHost::window(runtime::WindowId id) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  // Map nodes do not move, so the pointer holds until the window is destroyed. What is read
  // through it is no longer under the lock.
  return it == windows_.end() ? nullptr : &it->second;
}

std::optional<runtime::WindowId> FakeHost::id_of(const std::string& label) const {
  std::lock_guard lock(mutex_);
  // Goes by rising id, so of windows sharing a label the oldest is found.
  for (const auto& [id, w] : windows_) {
    if (w.options.label == label) return id;
  }
  return std::nullopt;
}

void FakeHost::set_url(runtime::WindowId id, std::string url) {
  std::lock_guard lock(mutex_);
  // The document number is kept, so scripts already posted for this document still run.
  if (auto it = windows_.find(id); it != windows_.end()) it->second.url = std::move(url);
}

void FakeHost::navigate(runtime::WindowId id, std::string url) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    // Copied, because the text is needed again for the PageLoaded event below.
    it->second.url = url;
    // From here on, scripts meant for the earlier number are dropped. Those already collected stay
    // in the window's lists.
    it->second.document = next_document_++;
  }
  if (!delegate_) return;
  delegate_->on_window_event(id, runtime::event::DocumentEnded{});
  delegate_->on_window_event(id, runtime::event::PageLoaded{std::move(url)});
}

runtime::PageMessage FakeHost::page_message(runtime::WindowId id, std::string text) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  // Without a window the message still goes out, with an empty address and document 0.
  if (it == windows_.end()) return {std::move(text), {}, 0};
  return {std::move(text), it->second.url, it->second.document};
}

std::vector<std::string> FakeHost::take_scripts(runtime::WindowId id) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return {};
  // Empties the list as it returns it, so each script is taken once. `posted_scripts` holds its
  // own copies and is not affected.
  return std::exchange(it->second.scripts, {});
}

std::vector<std::string> FakeHost::take_posted_scripts(runtime::WindowId id) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return {};
  return std::exchange(it->second.posted_scripts, {});
}

std::vector<std::string> FakeHost::take_dropped_posted_scripts(runtime::WindowId id) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return {};
  return std::exchange(it->second.dropped_posted_scripts, {});
}

}  // namespace shell::testing
