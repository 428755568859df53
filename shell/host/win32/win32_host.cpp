#include "shell/host/win32/win32_host.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include "shell/host/win32/data_folder.hpp"
#include "shell/host/win32/dpi.hpp"
#include "shell/host/win32/handles.hpp"
#include "shell/host/win32/icon.hpp"
#include "shell/host/win32/native_window.hpp"
#include "shell/host/win32/single_instance.hpp"
#include "shell/host/win32/system_error.hpp"
#include "shell/host/win32/system_services.hpp"
#include "shell/host/win32/utf16.hpp"
#include "shell/runtime/posted_work.hpp"
#include "shell/runtime/window_host.hpp"

namespace shell::host::win32 {

namespace {

using runtime::WindowId;
using support::Result;

// Messages of the queue window: work is queued, or the loop should look at
// its quit flag.
constexpr UINT kDrainMessage = WM_APP + 1;
constexpr UINT kWakeMessage = WM_APP + 2;
constexpr const wchar_t* kQueueClassName = L"Tivalona.HostQueue";

class Win32Host final : public runtime::WindowHost<NativeWindow>, private WindowObserver {
 public:
  explicit Win32Host(const HostSettings& settings)
      : window_class_(NativeWindow::kClassName, NativeWindow::procedure),
        queue_class_(kQueueClassName, queue_procedure),
        data_folder_(data_folder_for(settings.identifier)),
        factory_(settings.webview_factory),
        before_exit_(settings.before_exit),
        runtime_lost_(settings.runtime_lost) {
    if (settings.default_icon.rgba) {
      const std::size_t bytes =
          std::size_t(settings.default_icon.width) * settings.default_icon.height * 4;
      auto icon = icon_from_rgba(settings.default_icon.rgba, bytes, settings.default_icon.width,
                                 settings.default_icon.height);
      if (icon) {
        icon_ = std::move(*icon);
      } else {
        setup_error_ = "the default window icon: " + icon.error();
      }
    }
    if (queue_class_.registered()) {
      // A message-only window: never shown, never enumerated, just a queue.
      queue_window_.reset(CreateWindowExW(0, kQueueClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, this_module(), this));
      queue_handle_ = queue_window_.get();
    }
  }

  ~Win32Host() override {
    delegate_ = nullptr;
    // Windows leave quietly; what one window's end tells another finds an
    // empty table.
    auto windows = std::move(windows_);
    windows_.clear();
    windows.clear();
    graveyard_.clear();
    // What is still queued is dropped, and nothing asks for a drain again.
    work_.close();
    queue_handle_ = nullptr;
  }

  // Why the host cannot run, if it cannot.
  std::optional<std::string> setup_failure() const {
    if (FAILED(ole_.result())) {
      return "OLE could not be initialised on the main thread: " + hresult_text(ole_.result());
    }
    if (!window_class_.registered() || !queue_class_.registered()) {
      return "the window classes could not be registered";
    }
    if (!queue_window_) return "the main thread's queue window could not be created";
    if (setup_error_) return setup_error_;
    return std::nullopt;
  }

  std::string app_origin() const override {
    return std::string("https://") + kAppScheme + ".localhost";
  }

  void set_delegate(runtime::HostDelegate* delegate) override { delegate_ = delegate; }

  // ---- the loop ----

  void post(std::function<void()> task) override { work_.post(std::move(task)); }

  // Joins the script to the one queued last when that is for the same
  // window, so answers that pile up during a burst of calls cost the page
  // one evaluation rather than one each.
  void post_script(WindowId window, runtime::DocumentId document, std::string script) override {
    work_.post_script(window, document, std::move(script));
  }

  // A system timer on the queue window; when it fires the task joins the
  // queue, so it keeps its turn with the work posted before it.
  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    if (!queue_handle_) return;
    const UINT_PTR id = next_timer_++;
    if (SetTimer(queue_handle_, id, UINT(std::max<std::int64_t>(delay.count(), USER_TIMER_MINIMUM)),
                 nullptr) == 0) {
      return;
    }
    timers_.emplace(id, std::move(task));
  }

  int run() override {
    MSG message;
    while (!quit_requested_) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {  // WM_QUIT from outside the host
        exit_status_ = int(message.wParam);
        break;
      }
      if (got == -1) {
        std::cerr << "the event loop failed: " << system_error_text(GetLastError()) << std::endl;
        exit_status_ = 1;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (post_failed_.load(std::memory_order_relaxed)) work_.rewake();
    }
    quit_requested_ = false;
    return exit_status_;
  }

  void quit(int status) override {
    exit_status_ = status;
    quit_requested_ = true;
    if (queue_handle_) PostMessageW(queue_handle_, kWakeMessage, 0, 0);
  }

  [[noreturn]] void exit_process(int status) override {
    if (before_exit_) before_exit_(status);
    std::cerr.flush();
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(status));
  }

  // ---- windows ----

  Result<WindowId> create_window(const runtime::WindowOptions& options,
                                 const runtime::WebviewSettings& settings) override {
    if (data_folder_) {
      if (auto made = create_folder_with_parents(*data_folder_); !made) {
        return std::move(made).take_error();
      }
    }
    WebviewOptions webview;
    webview.settings = settings;
    webview.app_origin = app_origin();
    webview.app_request_filter = std::string("https://") + kAppScheme + ".*";
    webview.data_folder = data_folder_;
    webview.user_agent = options.user_agent;
    webview.additional_browser_args = options.additional_browser_args;
    webview.transparent = options.transparent;
    webview.focus = options.focus;
    webview.file_drop_enabled = options.file_drop_enabled;
    webview.runtime_lost = runtime_lost_;

    const WindowId id = next_id_++;
    auto created = NativeWindow::create(id, *this, options, webview, factory_, icon_.get());
    if (!created) return std::move(created).take_error();
    std::unique_ptr<NativeWindow> window = std::move(*created);
    if (auto ready = wait_for_webview(*window); !ready) return std::move(ready).take_error();
    NativeWindow* w = window.get();
    windows_.emplace(id, std::move(window));
    w->announce();
    return id;
  }

  std::vector<runtime::Monitor> available_monitors() const override { return all_monitors(); }
  std::optional<runtime::Monitor> primary_monitor() const override {
    return win32::primary_monitor();
  }

  Result<std::string> read_clipboard_text(runtime::ClipboardError* error) override {
    return win32::read_clipboard_text(queue_handle_, error);
  }
  Result<void> write_clipboard_text(const std::string& text,
                                    runtime::ClipboardError* error) override {
    return win32::write_clipboard_text(queue_handle_, text, error);
  }
  Result<void> open_with_default_handler(const std::string& address) override {
    return win32::open_with_default_handler(address);
  }
  Result<void> start_program(const std::string& program, const std::string& argument) override {
    return win32::start_program(program, argument);
  }

  std::optional<std::string> data_folder() const override {
    if (!data_folder_) return std::nullopt;
    return to_utf8(*data_folder_);
  }

  Result<runtime::InstanceRole> claim_single_instance(const std::string& instance,
                                                      std::function<void()> on_activate) override {
    if (instance_) return support::error("the instance is claimed already");
    // Through the queue: a request that arrives while a window is being
    // made waits for it like any other work.
    auto claim = claim_instance(
        instance, [this, on_activate = std::move(on_activate)] { post(on_activate); });
    if (!claim) return std::move(claim).take_error();
    if (claim->role == runtime::InstanceRole::kPrimary) instance_ = std::move(claim->hold);
    return claim->role;
  }

 private:
  std::optional<runtime::Monitor> monitor_of(const NativeWindow& window) const override {
    return describe_monitor(window.monitor());
  }

  // The web view completes through the message loop, so the loop runs here
  // until it has. Queued work waits meanwhile: none of it runs in the middle
  // of the task that is creating the window.
  Result<void> wait_for_webview(NativeWindow& window) {
    ++held_;
    MSG message;
    while (!window.webview_outcome() && !window.destroyed()) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        PostQuitMessage(int(message.wParam));  // for the loop outside
        break;
      }
      if (got == -1) break;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    --held_;
    work_.rewake();
    if (window.destroyed()) {
      return support::error("the window was closed before its web view was ready");
    }
    if (!window.webview_outcome()) {
      return support::error("the event loop ended before the web view was ready");
    }
    return *window.webview_outcome();
  }

  // WindowObserver
  void page_message(WindowId window, runtime::PageMessage message) override {
    if (delegate_) delegate_->on_page_message(window, std::move(message));
  }

  std::optional<runtime::AppResponse> app_request(WindowId window,
                                                  const runtime::AppRequest& request) override {
    if (!delegate_) return std::nullopt;
    return delegate_->on_app_request(window, request);
  }

  void close_requested(WindowId window) override {
    if (!delegate_ || delegate_->on_close_requested(window)) destroy_window(window);
  }

  void window_event(WindowId window, const runtime::WindowEvent& event) override {
    if (std::holds_alternative<runtime::event::Destroyed>(event)) {
      // The window is inside its own window procedure: free it once that
      // is over.
      auto it = windows_.find(window);
      if (it != windows_.end()) {
        graveyard_.push_back(std::move(it->second));
        windows_.erase(it);
        post([this] { graveyard_.clear(); });
      }
    }
    if (delegate_) delegate_->on_window_event(window, event);
  }

  // work_'s wake, under its lock, from any thread: one drain message stands
  // for everything posted until it arrives. A failed post (a full message
  // queue) is retried by the loop.
  bool request_drain() {
    if (!queue_handle_) return false;
    const bool sent = PostMessageW(queue_handle_, kDrainMessage, 0, 0) != FALSE;
    post_failed_.store(!sent, std::memory_order_relaxed);
    return sent;
  }

  void drain() {
    // Reached from a loop inside a task (a web view being created, or a
    // modal loop of the system): the rest waits for that task to end, so
    // tasks keep their order.
    if (held_ > 0 || draining_) {
      work_.put_off();
      return;
    }
    std::deque<runtime::PostedWork::Item> items = work_.take();
    draining_ = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{draining_};
    for (auto& item : items) {
      if (item.scripts) {
        // A window closed or a document ended meanwhile drops its scripts.
        if (NativeWindow* w = find(item.scripts->window()))
          w->evaluate_in_document(item.scripts->document(), item.scripts->text());
      } else {
        item.task();
      }
    }
    work_.rewake();
  }

  void timer_fired(UINT_PTR id) {
    KillTimer(queue_handle_, id);
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    post(std::move(it->second));
    timers_.erase(it);
  }

  static LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(
          window, GWLP_USERDATA,
          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
    }
    auto* host = reinterpret_cast<Win32Host*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (host && message == kDrainMessage) {
      host->drain();
      return 0;
    }
    if (host && message == WM_TIMER) {
      host->timer_fired(UINT_PTR(wparam));
      return 0;
    }
    if (message == kWakeMessage) return 0;
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // Declared first, ended last: everything below may use COM.
  OleScope ole_;
  WindowClass window_class_;
  WindowClass queue_class_;
  std::optional<std::wstring> data_folder_;
  WebviewFactory factory_;
  std::function<void(int)> before_exit_;
  std::function<void(const std::string&)> runtime_lost_;
  UniqueIcon icon_;
  std::optional<std::string> setup_error_;
  runtime::HostDelegate* delegate_ = nullptr;
  WindowId next_id_ = 1;
  int exit_status_ = 0;
  bool quit_requested_ = false;

  // Main thread only.
  std::map<UINT_PTR, std::function<void()>> timers_;  // delayed tasks not yet due
  UINT_PTR next_timer_ = 1;
  int held_ = 0;
  bool draining_ = false;

  // Set in the constructor, before anything can post; cleared in the
  // destructor once work_ is closed.
  HWND queue_handle_ = nullptr;
  std::atomic<bool> post_failed_{false};
  runtime::PostedWork work_{[this] { return request_drain(); }};
  UniqueWindow queue_window_;
  // The single-instance role, once claimed as the primary.
  std::unique_ptr<InstanceHold> instance_;

  // The windows (windows_, the base's) are ended first, in the destructor:
  // they go before the classes, the icon and the queue.
  std::vector<std::unique_ptr<NativeWindow>> graveyard_;
};

}  // namespace

support::Result<std::unique_ptr<runtime::Host>> create_win32_host(const HostSettings& settings) {
  request_per_monitor_dpi_awareness();
  auto host = std::make_unique<Win32Host>(settings);
  if (auto failure = host->setup_failure()) return support::error(*failure);
  return std::unique_ptr<runtime::Host>(std::move(host));
}

}  // namespace shell::host::win32
