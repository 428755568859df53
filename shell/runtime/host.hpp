#pragma once

// The host seam: everything the shell needs from a platform, no more. One
// backend implements it per platform (GTK + WebKitGTK here, Win32 + WebView2
// later); nothing above this header may include a platform header.
//
// Threads: every member except post() and exit_process() is called on the
// main thread, and every HostDelegate callback arrives there.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/runtime/window_options.hpp"
#include "shell/runtime/window_types.hpp"
#include "shell/support/main_thread_queue.hpp"
#include "shell/support/result.hpp"

namespace shell::runtime {

using support::Result;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request a web view made to the app origin.
struct AppRequest {
  std::string url;  // as the engine gives it (the host's app origin form)
  std::string method;
  HeaderList headers;
  std::string body;
};

struct AppResponse {
  int status = 200;
  std::string reason = "OK";
  HeaderList headers;
  std::string body;
};

// Web view settings beyond the window options.
struct WebviewSettings {
  std::string start_url;  // absolute; app pages already resolved against the app origin
  // Run in this order at the start of every document in every frame, after the
  // host's own host-channel script.
  std::vector<std::string> scripts;
};

enum class ClipboardFailure {
  kEmpty,              // no text on the clipboard
  kOccupied,           // held by another program
  kConversionFailure,  // text not convertible to or from the clipboard format
  kUnsupported,        // no clipboard of this kind here
  kUnknown,
};

struct ClipboardError {
  ClipboardFailure kind = ClipboardFailure::kUnknown;
  std::string detail;  // a short description for kUnknown
};

// Callbacks from the platform into the shell, on the main thread.
class HostDelegate {
 public:
  virtual ~HostDelegate() = default;
  // A text a page posted over the host channel (never the two mouse texts of
  // the border-resize support, which the host consumes).
  virtual void on_page_message(WindowId window, std::string text) = 0;
  // A request to the app origin, answered synchronously; nullopt fails it.
  virtual std::optional<AppResponse> on_app_request(WindowId window, const AppRequest& request) = 0;
  // The user or the system asked to close the window. Return true to let it
  // close now; false keeps it open (a page decides).
  virtual bool on_close_requested(WindowId window) = 0;
  virtual void on_window_event(WindowId window, const WindowEvent& event) = 0;
};

class Host : public support::MainThreadQueue {
 public:
  // Where the shell's own pages live on this backend, e.g. "tivalona://localhost"
  // where the engine serves the custom scheme itself, or
  // "https://tivalona.localhost" where it cannot.
  virtual std::string app_origin() const = 0;

  virtual void set_delegate(HostDelegate* delegate) = 0;

  // Runs the event loop until quit(); returns the status given to quit().
  virtual int run() = 0;
  virtual void quit(int status) = 0;
  // Ends the process at once with `status` (output streams flushed); any thread.
  [[noreturn]] virtual void exit_process(int status) = 0;

  // Windows. A window created here is reported destroyed exactly once
  // (event::Destroyed), whether destroy_window() or the platform ended it.
  virtual Result<WindowId> create_window(const WindowOptions& options,
                                         const WebviewSettings& settings) = 0;
  virtual void destroy_window(WindowId window) = 0;
  // Runs `script` in the window's top document, fire and forget.
  virtual Result<void> evaluate_script(WindowId window, const std::string& script) = 0;
  // Runs `script` in the window's top document from the main thread, in
  // order with post(); a window gone by then drops it. Scripts posted for one
  // window with nothing posted between them may reach the page as one
  // evaluation (ScriptBatch): a backend that batches overrides this.
  virtual void post_script(WindowId window, std::string script) {
    post([this, window, script = std::move(script)] { (void)evaluate_script(window, script); });
  }
  // The address of the window's top-level document.
  virtual std::string current_url(WindowId window) const = 0;
  virtual Result<WindowState> window_state(WindowId window) const = 0;
  virtual Result<void> apply(WindowId window, const WindowCommand& command) = 0;

  virtual std::vector<Monitor> available_monitors() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::optional<Monitor> current_monitor(WindowId window) const = 0;

  // System facilities.
  virtual Result<std::string> read_clipboard_text(ClipboardError* error) = 0;
  virtual Result<void> write_clipboard_text(const std::string& text, ClipboardError* error) = 0;
  // Opens an address with the system's default handler.
  virtual Result<void> open_with_default_handler(const std::string& address) = 0;
  // Starts `program` (looked up on the system's search path) with `argument`
  // as its only argument, never through a shell.
  virtual Result<void> start_program(const std::string& program, const std::string& argument) = 0;
};

}  // namespace shell::runtime
