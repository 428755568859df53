/*
 * Creates windows through the host, keeps a record of each open one, and passes the host's
 * callbacks on to the page channel, the request handler and the load retry. Callbacks name a
 * window by id, which is looked up first; for an unknown id nothing is forwarded. The mutex covers
 * only the registry and is released before calls to the host or the channel, which may lead back
 * into this class.
 */
#include "shell/runtime/application.hpp"

#include <cctype>
#include <utility>

#include "shell/support/name_rule.hpp"

namespace shell::runtime {

namespace {

// "scheme:" at the start: an absolute address, loaded unchanged.
bool has_scheme(const std::string& address) {
  if (address.empty() || !std::isalpha(static_cast<unsigned char>(address[0]))) return false;
  for (char c : address) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return false;
}

}  // namespace

Application::Application(const ShellConfig& config, Host& host, std::string invoke_key)
    : config_(config), host_(host), invoke_key_(std::move(invoke_key)) {
  // Config and host are held by reference and must outlive this object.
  host_.set_delegate(this);
}

Application::~Application() {
  // The host holds a plain pointer, which must not outlast this object.
  host_.set_delegate(nullptr);
}

void Application::set_app_request_handler(AppRequestHandler handler) {
  app_requests_ = std::move(handler);
}

void Application::set_script_provider(ScriptProvider provider) {
  scripts_ = std::move(provider);
}

void Application::set_page_channel(PageChannel* channel) {
  channel_ = channel;
}

void Application::retry_failed_loads_of(const std::string& label, const std::string& home) {
  load_retry_.emplace(host_, label, home);
}

Result<int> Application::run() {
  // Labels are checked before the first window opens, so a bad last entry opens nothing.
  for (const WindowOptions& options : config_.windows) {
    if (!support::is_valid_name(options.label)) return support::error(kInvalidLabelText);
  }
  for (const WindowOptions& options : config_.windows) {
    auto created = create_window(options);
    if (!created) {
      // No window outlives a failed start.
      std::vector<WindowId> opened;
      {
        // Ids are collected first because destroying a window can report event::Destroyed, whose
        // handler takes this same mutex and erases from the map.
        std::lock_guard lock(registry_mutex_);
        for (const auto& [id, record] : windows_) opened.push_back(id);
      }
      for (WindowId id : opened) host_.destroy_window(id);
      return std::move(created).take_error();
    }
  }
  // Set only around the loop, so windows closed by a failed start do not call quit.
  running_ = true;
  const int status = host_.run();
  running_ = false;
  return status;
}

std::string Application::resolve_address(const std::string& address) const {
  if (has_scheme(address)) return address;
  const std::string origin = host_.app_origin();
  if (address == "index.html") return origin;
  if (!address.empty() && address[0] == '/') return origin + address;
  return origin + "/" + address;
}

Result<WindowId> Application::create_window(const WindowOptions& options) {
  if (!support::is_valid_name(options.label)) return support::error(kInvalidLabelText);
  // The lock is not held from this check to the insertion below, so unique labels depend on
  // creation staying on the main thread.
  if (window_by_label(options.label)) {
    return support::error("a window with label `" + options.label + "` already exists");
  }
  WebviewSettings settings;
  settings.start_url = resolve_address(options.url);
  if (scripts_) settings.scripts = scripts_(options, settings.start_url);
  auto id = host_.create_window(options, settings);
  if (!id) return support::error("failed to create webview: " + id.error());
  std::lock_guard lock(registry_mutex_);
  windows_.emplace(*id, WindowRecord{*id, options.label, settings.start_url});
  return *id;
}

// Returns a copy, which stays valid after the lock is released and the window has gone.
std::optional<WindowRecord> Application::window_by_label(const std::string& label) const {
  std::lock_guard lock(registry_mutex_);
  for (const auto& [id, record] : windows_) {
    if (record.label == label) return record;
  }
  return std::nullopt;
}

std::optional<WindowRecord> Application::window_by_id(WindowId id) const {
  std::lock_guard lock(registry_mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Application::labels() const {
  std::lock_guard lock(registry_mutex_);
  std::vector<std::string> result;
  for (const auto& [id, record] : windows_) result.push_back(record.label);
  return result;
}

std::vector<WindowRecord> Application::windows() const {
  std::lock_guard lock(registry_mutex_);
  std::vector<WindowRecord> result;
  for (const auto& [id, record] : windows_) result.push_back(record);
  return result;
}

void Application::on_page_message(WindowId window, PageMessage message) {
  if (!channel_) return;  // nothing listens to pages yet
  if (auto record = window_by_id(window)) channel_->on_page_message(*record, std::move(message));
}

std::optional<AppResponse> Application::on_app_request(WindowId window, const AppRequest& request) {
  if (!app_requests_) return std::nullopt;
  auto record = window_by_id(window);
  if (!record) return std::nullopt;
  return app_requests_(request, *record);
}

// Without a channel or a record no page could decide, so the window may close.
bool Application::on_close_requested(WindowId window) {
  if (!channel_) return true;
  auto record = window_by_id(window);
  return !record || channel_->on_close_requested(*record);
}

void Application::on_window_event(WindowId window, const WindowEvent& event) {
  // Copied before the erase below, so the retry and the channel still get the label of a destroyed
  // window.
  auto record = window_by_id(window);
  if (!record) return;
  const bool destroyed = std::holds_alternative<event::Destroyed>(event);
  bool last = false;
  if (destroyed) {
    std::lock_guard lock(registry_mutex_);
    windows_.erase(window);
    // Settled before the channel is told, so a window it opens in response does not stop the quit.
    last = windows_.empty();
  }
  if (load_retry_) load_retry_->on_window_event(window, record->label, event);
  if (channel_) channel_->on_window_event(*record, event);
  // The loop ends with the last window; nothing vetoes that.
  if (last && running_) host_.quit(0);
}

void Application::on_network_available() {
  if (load_retry_) load_retry_->on_network_available();
}

}  // namespace shell::runtime
