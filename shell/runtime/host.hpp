#pragma once

// The host seam: everything the shell needs from a platform, no more. One
// backend implements it per platform (GTK + WebKitGTK on Linux, Win32 +
// WebView2 on Windows); nothing above this header may include a platform header.
//
// Threads: every member except post() and exit_process() is called on the
// main thread, and every HostDelegate callback arrives there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

// A text a page posted over the host channel (never the two mouse texts of
// the border-resize support, which the host consumes), with the document
// that posted it.
struct PageMessage {
  std::string text;
  // The address of the document that posted the text: the one its document
  // was committed with (or moved to within that document), never that of a
  // load still under way in the window. Empty when the host cannot tie the
  // text to the window's top document; such a text is never admitted.
  std::string source;
  // The top document that posted it; 0 with an empty source.
  DocumentId document = 0;
};

// Callbacks from the platform into the shell, on the main thread.
class HostDelegate {
 public:
  virtual ~HostDelegate() = default;
  // Texts of a document that has ended meanwhile never arrive here.
  virtual void on_page_message(WindowId window, PageMessage message) = 0;
  // A request to the app origin, answered synchronously; nullopt fails it.
  virtual std::optional<AppResponse> on_app_request(WindowId window, const AppRequest& request) = 0;
  // The user or the system asked to close the window. Return true to let it
  // close now; false keeps it open (a page decides).
  virtual bool on_close_requested(WindowId window) = 0;
  virtual void on_window_event(WindowId window, const WindowEvent& event) = 0;
  // The system reports the network usable again after it was gone.
  virtual void on_network_available() {}
};

// What claiming the single-instance role found (see Host::claim_single_instance).
enum class InstanceRole {
  kPrimary,     // this process is the running client; later starts hand over to it
  kSecondary,   // a client runs already and took the request to come forward
  kUnanswered,  // a client runs already but did not take the request in time
};

// What a backend's single-instance mechanism keeps while this process is
// the running client: later starts reach it as long as it lives.
class InstanceHold {
 public:
  virtual ~InstanceHold() = default;
};

struct InstanceClaim {
  InstanceRole role = InstanceRole::kPrimary;
  std::unique_ptr<InstanceHold> hold;  // set for the primary
};

// How long a later start waits for the running client to take its request.
inline constexpr std::chrono::milliseconds kHandoverTimeout{5000};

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
  // Runs `task` on the main thread once `delay` has passed; a host that goes
  // first drops it unrun.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  // Ends the process at once with `status` (output streams flushed); any thread.
  [[noreturn]] virtual void exit_process(int status) = 0;

  // Windows. A window created here is reported destroyed exactly once
  // (event::Destroyed), whether destroy_window() or the platform ended it.
  virtual Result<WindowId> create_window(const WindowOptions& options,
                                         const WebviewSettings& settings) = 0;
  virtual void destroy_window(WindowId window) = 0;
  // Runs `script` in whichever document is the window's top document when
  // it gets there, fire and forget.
  virtual Result<void> evaluate_script(WindowId window, const std::string& script) = 0;
  // Runs `script` in the window's top document only while that is
  // `document`: a script for a document that has ended (or ends before the
  // script reaches it) is dropped unrun, so nothing meant for one page
  // reaches the page after it. An unknown window is an error; a document
  // that has gone is not. `script` is one or more statements that keep to
  // themselves (they may run inside a block).
  virtual Result<void> evaluate_in_document(WindowId window, DocumentId document,
                                            const std::string& script) = 0;
  // The window's top document as the host knows it now; 0 for none.
  virtual DocumentId current_document(WindowId window) const = 0;
  // evaluate_in_document() from the main thread, in order with post(); a
  // window gone by then drops it. Scripts posted for one document with
  // nothing posted between them may reach the page as one evaluation
  // (ScriptBatch): a backend that batches overrides this.
  virtual void post_script(WindowId window, DocumentId document, std::string script) {
    post([this, window, document, script = std::move(script)] {
      (void)evaluate_in_document(window, document, script);
    });
  }
  // Loads `url` as the window's new top-level document.
  virtual Result<void> load_url(WindowId window, const std::string& url) = 0;
  // The address the window shows: that of its top-level document, or of a
  // load under way. Never the ground for trusting a page (PageMessage has
  // the sender's).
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

  // Single instance per user and data folder.
  //
  // The folder the web views keep their profile in, as the first window will
  // use it, in one spelling for every way of naming it (links and ".."
  // resolved, so the instance name follows the folder); nothing is created
  // here. Nullopt where the platform leaves the folder to the web view
  // runtime.
  virtual std::optional<std::string> data_folder() const { return std::nullopt; }
  // The operating system and the web engine with their versions, as a line
  // of the log tells them ("Linux 6.1.0 (Debian GNU/Linux 12), WebKitGTK
  // 2.44.2"); empty where the backend cannot tell.
  virtual std::string platform_description() const { return {}; }
  // Makes this process the one client named `instance` (runtime::instance_name:
  // a valid D-Bus well-known name, file name and kernel object name) for the
  // calling user, or hands over to the client that holds it:
  // - kPrimary: later claims of the name reach `on_activate`, on the main
  //   thread while the loop runs, once each; the claim lasts until the host goes
  //   or the process ends, and a process that dies leaves nothing that blocks
  //   the next claim;
  // - kSecondary: the holder has accepted a request to come forward (it runs
  //   its `on_activate`); nothing else is sent;
  // - kUnanswered: a holder exists but did not accept within a few seconds.
  // An error: no mechanism could be used; nothing is held.
  // Call at most once, on the main thread, before run(). A backend without a
  // mechanism keeps this default, and every start then runs on its own.
  virtual Result<InstanceRole> claim_single_instance(const std::string& instance,
                                                     std::function<void()> on_activate) {
    (void)instance;
    (void)on_activate;
    return support::error("this platform has no single-instance mechanism");
  }
};

}  // namespace shell::runtime
