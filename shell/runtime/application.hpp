#pragma once

// The running application: the configuration, the host, the per-run invoke
// key and the registry of open windows. It receives everything the platform
// reports and hands pages' texts and window events to the page channel the
// bridge installs.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/runtime/host.hpp"
#include "shell/runtime/load_retry.hpp"
#include "shell/runtime/shell_config.hpp"

namespace shell::runtime {

// An open window as the registry knows it.
struct WindowRecord {
  WindowId id = 0;
  std::string label;
  std::string start_url;  // resolved: absolute
};

// What pages send and what happens to windows, for the layer that speaks to
// pages. Called on the main thread.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  virtual void on_page_message(const WindowRecord& window, PageMessage message) = 0;
  virtual void on_window_event(const WindowRecord& window, const WindowEvent& event) = 0;
  // True lets the window close at once; false leaves it to the page.
  virtual bool on_close_requested(const WindowRecord& window) = 0;
};

// Answers a request to the app origin for a window.
using AppRequestHandler =
    std::function<std::optional<AppResponse>(const AppRequest&, const WindowRecord&)>;
// The document-start scripts a new window gets, after the host's own.
using ScriptProvider =
    std::function<std::vector<std::string>(const WindowOptions&, const std::string& start_url)>;

class Application final : public HostDelegate {
 public:
  Application(const ShellConfig& config, Host& host, std::string invoke_key);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  void set_app_request_handler(AppRequestHandler handler);
  void set_script_provider(ScriptProvider provider);
  void set_page_channel(PageChannel* channel);
  // Loads that fail for want of network in the shown window labelled
  // `label`, whose own page is at `home`, are tried again until a page loads
  // (LoadRetry).
  void retry_failed_loads_of(const std::string& label, const std::string& home);

  // Opens the configured windows and runs the event loop until the last
  // window is gone. A start-up failure closes what was opened and returns
  // its description.
  Result<int> run();

  // Creates a window and enters it into the registry. Main thread.
  Result<WindowId> create_window(const WindowOptions& options);

  // An absolute address stays as it is; an app page is joined to the app
  // origin ("index.html" is the app origin itself).
  std::string resolve_address(const std::string& address) const;

  std::optional<WindowRecord> window_by_label(const std::string& label) const;
  std::optional<WindowRecord> window_by_id(WindowId id) const;
  std::vector<std::string> labels() const;
  // A snapshot of the open windows, in the order they were created.
  std::vector<WindowRecord> windows() const;

  const ShellConfig& config() const { return config_; }
  Host& host() { return host_; }
  const std::string& invoke_key() const { return invoke_key_; }

  // HostDelegate
  void on_page_message(WindowId window, PageMessage message) override;
  std::optional<AppResponse> on_app_request(WindowId window, const AppRequest& request) override;
  bool on_close_requested(WindowId window) override;
  void on_window_event(WindowId window, const WindowEvent& event) override;
  void on_network_available() override;

 private:
  const ShellConfig& config_;
  Host& host_;
  std::string invoke_key_;
  AppRequestHandler app_requests_;
  ScriptProvider scripts_;
  PageChannel* channel_ = nullptr;
  bool running_ = false;
  std::optional<LoadRetry> load_retry_;

  mutable std::mutex registry_mutex_;
  std::map<WindowId, WindowRecord> windows_;  // ordered by creation
};

// The text that refuses a window label outside the name rule.
inline constexpr const char* kInvalidLabelText =
    "Window labels must only include alphanumeric characters, `-`, `/`, `:` and `_`.";

}  // namespace shell::runtime
