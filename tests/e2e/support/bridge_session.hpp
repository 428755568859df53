#pragma once

// The whole bridge in one process, over the GTK backend: an application with
// a real invoke key, the bridge with the Window, Event and Http modules, the
// application's native commands, and a Shell module that only records what
// pages ask it to open (nothing leaves the machine). Pages report back over
// the raw host channel ("report:" + JSON), which the bridge never sees, so
// even pages the bridge refuses, and subframes, can be observed.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "shell/runtime/application.hpp"
#include "src/builtin_config.hpp"
#include "src/native_commands.hpp"

namespace shell::e2e {

using namespace std::chrono_literals;

// One text a page posted, as it reached the shell.
struct PostedText {
  std::string label;
  std::string text;
  std::string source;  // the address the host stamped it with
  runtime::DocumentId document = 0;
};

// What the recording Shell module was asked to open.
struct OpenRequest {
  std::string label;
  std::string path;
};

class BridgeSession final : public runtime::PageChannel {
 public:
  // `player` is the origin the remote-access entry admits. Needs a display.
  static support::Result<std::unique_ptr<BridgeSession>> start(const app::PlayerService& player);
  ~BridgeSession() override;
  BridgeSession(const BridgeSession&) = delete;
  BridgeSession& operator=(const BridgeSession&) = delete;

  // Serves `html` at `path` of the app origin (e.g. "/page.html").
  void app_page(const std::string& path, std::string html);
  // A page that reports its load: `body` goes into an HTML document whose
  // script posts {"loaded": location.href} on the load event.
  static std::string page(const std::string& body);

  // Opens a window through the bridge (window list, window-created event)
  // and waits until its page reported its load. `address` is an app page
  // ("page.html") or an absolute address.
  support::Result<runtime::WindowId> open(const std::string& label, const std::string& address,
                                          const std::string& title = {});
  // Waits until the page in `label` has reported a load since `count` loads.
  bool wait_loaded(const std::string& label, std::size_t count = 0);
  std::size_t loads(const std::string& label) const;

  // Runs `script` in the window's top document, fire and forget.
  bool run(const std::string& label, const std::string& script);
  // Awaits the JavaScript expression in the page of `label`: the value it
  // settles with, or {"error": String(reason)} when it rejects or throws.
  support::Json ask(const std::string& label, const std::string& expression,
                    std::chrono::milliseconds timeout = 20s);

  // Turns the event loop until `condition` holds; false on timeout.
  template <class Condition>
  bool run_until(Condition condition, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      turn();
    }
    return true;
  }
  // Turns the event loop for `duration`.
  void settle(std::chrono::milliseconds duration);

  // Every report a page posted (the JSON after "report:"), by window label.
  std::vector<std::pair<std::string, support::Json>> reports() const { return reports_; }
  void clear_reports() { reports_.clear(); }
  // Every other text pages posted, in arrival order.
  const std::vector<PostedText>& posted() const { return posted_; }
  std::vector<OpenRequest> open_requests() const;
  void clear_open_requests();

  runtime::Application& app() { return *app_; }
  runtime::Host& host() { return *host_; }
  bridge::Bridge& bridge() { return *bridge_; }

  // PageChannel: reports are kept, everything else goes to the bridge.
  void on_page_message(const runtime::WindowRecord& window, runtime::PageMessage message) override;
  void on_window_event(const runtime::WindowRecord& window,
                       const runtime::WindowEvent& event) override;
  bool on_close_requested(const runtime::WindowRecord& window) override;

  struct ShellRecorder;

 private:
  BridgeSession() = default;
  void turn();

  runtime::ShellConfig config_;
  std::unique_ptr<runtime::Host> host_;
  std::unique_ptr<runtime::Application> app_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::unique_ptr<app::NativeCommandTable> native_;
  ShellRecorder* shell_ = nullptr;  // owned by the bridge
  std::map<std::string, std::string> app_pages_;
  std::vector<std::pair<std::string, support::Json>> reports_;
  std::vector<PostedText> posted_;
  int asked_ = 0;
};

}  // namespace shell::e2e
