#include "shell/host/gtk/gtk_host.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <sys/utsname.h>
#include <unistd.h>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "shell/host/gtk/icon_pixbuf.hpp"
#include "shell/host/gtk/native_window.hpp"
#include "shell/host/gtk/page_protocol.hpp"
#include "shell/host/gtk/single_instance.hpp"
#include "shell/host/gtk/system_services.hpp"
#include "shell/host/gtk/web_context.hpp"
#include "shell/runtime/posted_work.hpp"
#include "shell/runtime/window_host.hpp"

namespace shell::host::gtk {

namespace {

// Relative to the program's folder, as the package installs the extension.
constexpr const char* kInstalledPageExtensionFolder = TIVALONA_INSTALLED_PAGE_EXTENSION_FOLDER;

using runtime::WindowId;
using support::Result;

class GtkHost final : public runtime::WindowHost<NativeWindow>, private WindowObserver {
 public:
  GtkHost(const HostSettings& settings, std::string page_extension_folder)
      : identifier_(settings.identifier),
        before_exit_(settings.before_exit),
        page_extension_folder_(std::move(page_extension_folder)),
        data_folder_(data_folder_for(settings.identifier)),
        icon_(pixbuf_from_rgba(settings.default_icon.rgba, settings.default_icon.width,
                               settings.default_icon.height)),
        loop_(g_main_loop_new(nullptr, FALSE), g_main_loop_unref) {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    network_available_ = g_network_monitor_get_network_available(monitor);
    network_handler_ =
        g_signal_connect(monitor, "network-changed", G_CALLBACK(on_network_changed), this);
  }

  ~GtkHost() override {
    g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    // Delayed tasks not yet run go unrun (their records go with the sources).
    for (guint source : timers_) g_source_remove(source);
    instance_.reset();
    windows_.clear();
    graveyard_.clear();
    // What is still queued is dropped; an idle source still waiting to drain
    // is withdrawn.
    if (work_.close()) g_source_remove(queue_source_);
  }

  std::string app_origin() const override { return std::string(kAppScheme) + "://localhost"; }

  void set_delegate(runtime::HostDelegate* delegate) override { delegate_ = delegate; }

  // ---- the loop ----

  void post(std::function<void()> task) override { work_.post(std::move(task)); }

  // Joins the script to the one queued last when that is for the same
  // window, so answers that pile up during a burst of calls cost the page
  // one evaluation rather than one each.
  void post_script(WindowId window, runtime::DocumentId document, std::string script) override {
    work_.post_script(window, document, std::move(script));
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> task) override {
    auto* timer = new Timer{this, std::move(task), 0};
    timer->source = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(delay.count()), run_timer, timer,
                                       [](gpointer data) { delete static_cast<Timer*>(data); });
    timers_.insert(timer->source);
  }

  int run() override {
    if (!quit_requested_) g_main_loop_run(loop_.get());
    quit_requested_ = false;
    return exit_status_;
  }

  void quit(int status) override {
    exit_status_ = status;
    quit_requested_ = true;
    g_main_loop_quit(loop_.get());
  }

  [[noreturn]] void exit_process(int status) override {
    if (before_exit_) before_exit_(status);
    std::cerr.flush();
    std::fflush(nullptr);
    _exit(status);
  }

  std::string platform_description() const override;

  // ---- windows ----

  Result<WindowId> create_window(const runtime::WindowOptions& options,
                                 const runtime::WebviewSettings& settings) override {
    if (!context_) {
      auto context = WebContext::create(data_folder_, page_extension_folder_, on_app_request, this);
      if (!context) return std::move(context).take_error();
      context_.emplace(std::move(*context));
    }
    if (options.additional_browser_args) {
      // WebKitGTK starts its processes without a command line of switches.
      std::cerr << "additionalBrowserArgs has no effect with WebKitGTK and is ignored" << std::endl;
    }
    const WindowId id = next_id_++;
    windows_.emplace(
        id, std::make_unique<NativeWindow>(id, static_cast<WindowObserver&>(*this), context_->get(),
                                           shared_process_view(), options, settings, icon_.get()));
    return id;
  }

  // The shell's windows share one web process: a new web view is created
  // related to an open one.
  WebKitWebView* shared_process_view() const {
    for (const auto& [id, w] : windows_) {
      if (!w->destroyed()) return w->web_view();
    }
    return nullptr;
  }

  std::vector<runtime::Monitor> available_monitors() const override { return all_monitors(); }
  std::optional<runtime::Monitor> primary_monitor() const override {
    return gtk::primary_monitor();
  }

  Result<std::string> read_clipboard_text(runtime::ClipboardError* error) override {
    return gtk::read_clipboard_text(error);
  }
  Result<void> write_clipboard_text(const std::string& text,
                                    runtime::ClipboardError* error) override {
    return gtk::write_clipboard_text(text, error);
  }
  Result<void> open_with_default_handler(const std::string& address) override {
    return gtk::open_with_default_handler(address);
  }
  Result<void> start_program(const std::string& program, const std::string& argument) override {
    return gtk::start_program(program, argument);
  }

  // ---- single instance ----

  // Two spellings of one folder (a link, "..") are one client.
  std::optional<std::string> data_folder() const override { return canonical_folder(data_folder_); }

  Result<runtime::InstanceRole> claim_single_instance(const std::string& instance,
                                                      std::function<void()> on_activate) override {
    if (instance_) return support::error("the instance is claimed already");
    auto claim = claim_instance(identifier_, instance, std::move(on_activate));
    if (!claim) return std::move(claim).take_error();
    if (claim->role == runtime::InstanceRole::kPrimary) {
      instance_ = std::move(claim->hold);
    } else {
      // No window of this process will ever map: end the launcher's busy
      // feedback for this start now.
      gdk_notify_startup_complete();
    }
    return claim->role;
  }

 private:
  std::optional<runtime::Monitor> monitor_of(const NativeWindow& window) const override {
    return describe_monitor(window.monitor());
  }

  // WindowObserver
  void page_message(WindowId window, runtime::PageMessage message) override {
    if (delegate_) delegate_->on_page_message(window, std::move(message));
  }

  void close_requested(WindowId window) override {
    if (!delegate_ || delegate_->on_close_requested(window)) destroy_window(window);
  }

  void window_event(WindowId window, const runtime::WindowEvent& event) override {
    if (std::holds_alternative<runtime::event::Destroyed>(event)) {
      // The window is inside its own destroy handler: free it once that is over.
      auto it = windows_.find(window);
      if (it != windows_.end()) {
        graveyard_.push_back(std::move(it->second));
        windows_.erase(it);
        post([this] { graveyard_.clear(); });
      }
    }
    if (delegate_) delegate_->on_window_event(window, event);
  }

  // work_'s wake, under its lock, from any thread (g_idle_add is safe from
  // any thread): one idle source drains everything posted until it runs.
  bool request_drain() {
    queue_source_ = g_idle_add(drain_queue, this);
    return true;
  }

  static gboolean drain_queue(gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    for (auto& item : host->work_.take()) {
      if (item.scripts) {
        // A window closed or a document ended meanwhile drops its scripts.
        if (NativeWindow* w = host->find(item.scripts->window())) {
          w->evaluate_in_document(item.scripts->document(), item.scripts->text());
        }
      } else {
        item.task();
      }
    }
    return G_SOURCE_REMOVE;
  }

  struct Timer {
    GtkHost* host;
    std::function<void()> task;
    guint source;
  };

  static gboolean run_timer(gpointer data) {
    auto* timer = static_cast<Timer*>(data);
    timer->host->timers_.erase(timer->source);
    timer->task();
    return G_SOURCE_REMOVE;
  }

  // Only the network coming back is news to the shell: changes while it is
  // up (another route, another address) are not.
  static void on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
    auto* host = static_cast<GtkHost*>(self);
    const bool back = available && !host->network_available_;
    host->network_available_ = available;
    if (back && host->delegate_) host->delegate_->on_network_available();
  }

  static void on_app_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<GtkHost*>(self)->answer_app_request(request);
  }

  void answer_app_request(WebKitURISchemeRequest* request);

  std::string identifier_;
  std::function<void(int)> before_exit_;
  std::string page_extension_folder_;
  std::string data_folder_;
  std::unique_ptr<InstanceHold> instance_;
  GObjectPtr<GdkPixbuf> icon_;
  std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> loop_;
  std::optional<WebContext> context_;
  runtime::HostDelegate* delegate_ = nullptr;
  std::vector<std::unique_ptr<NativeWindow>> graveyard_;
  WindowId next_id_ = 1;
  int exit_status_ = 0;
  bool quit_requested_ = false;

  std::set<guint> timers_;  // delayed tasks not yet run
  bool network_available_ = true;
  gulong network_handler_ = 0;

  // The idle source of the drain request that is out; written by
  // request_drain() under work_'s lock, read once work_ is closed.
  guint queue_source_ = 0;
  runtime::PostedWork work_{[this] { return request_drain(); }};
};

GObjectPtr<GInputStream> stream_of(std::string body) {
  auto* copy = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      copy->data(), copy->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      copy);
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  return stream;
}

std::string read_all(GInputStream* stream) {
  std::string body;
  if (!stream) return body;
  char buffer[16384];
  for (;;) {
    gsize read = 0;
    if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &read, nullptr, nullptr)) break;
    body.append(buffer, read);
    if (read < sizeof buffer) break;
  }
  return body;
}

void GtkHost::answer_app_request(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const NativeWindow* window = nullptr;
  for (const auto& [id, w] : windows_) {
    if (w->web_view() == view) window = w.get();
  }
  std::optional<runtime::AppResponse> response;
  if (window && delegate_) {
    runtime::AppRequest app_request;
    app_request.url = webkit_uri_scheme_request_get_uri(request);
    const gchar* method = webkit_uri_scheme_request_get_http_method(request);
    app_request.method = method ? method : "GET";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      soup_message_headers_foreach(
          headers,
          [](const char* name, const char* value, gpointer list) {
            static_cast<runtime::HeaderList*>(list)->emplace_back(name, value);
          },
          &app_request.headers);
    }
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    app_request.body = read_all(body.get());
    response = delegate_->on_app_request(window->id(), app_request);
  }
  if (!response) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                        "the app protocol has no answer for this address"));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  const gssize length = gssize(response->body.size());
  GObjectPtr<GInputStream> stream = stream_of(std::move(response->body));
  GObjectPtr<WebKitURISchemeResponse> answer(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(answer.get(), guint(response->status),
                                        response->reason.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response->headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
    }
  }
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// The folder that holds the web process extension: the one given, or the
// one beside the program (a build) or in its library folder (installed).
support::Result<std::string> find_page_extension(const std::string& given) {
  std::vector<std::string> folders;
  if (!given.empty()) {
    folders.push_back(given);
  } else {
    GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
    if (program) {
      GCharPtr folder(g_path_get_dirname(program.get()));
      folders.push_back(std::string(folder.get()) + "/page-extension");
      folders.push_back(std::string(folder.get()) + "/" + kInstalledPageExtensionFolder);
    }
  }
  for (const std::string& folder : folders) {
    const std::string file = folder + "/" + kPageExtensionFile;
    if (g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) return folder;
  }
  return support::error("the web process extension " + std::string(kPageExtensionFile) +
                        " is missing" +
                        (folders.empty() ? std::string() : " from " + folders.front()));
}

std::string GtkHost::platform_description() const {
  std::string text;
  utsname system{};
  if (uname(&system) == 0) text = std::string(system.sysname) + " " + system.release;
  // The distribution's own name, as os-release(5) gives it.
  GCharPtr pretty(g_get_os_info(G_OS_INFO_KEY_PRETTY_NAME));
  if (pretty) text += " (" + std::string(pretty.get()) + ")";
  return text + ", WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace

support::Result<std::unique_ptr<runtime::Host>> create_gtk_host(const HostSettings& settings) {
  if (!g_get_prgname()) {  // once per process; GLib warns on a second call
    g_set_prgname(settings.identifier.c_str());
    g_set_application_name(settings.application_name.c_str());
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    const gchar* display = gdk_get_display_arg_name();
    return support::error(std::string("cannot open display") +
                          (display && *display ? std::string(": ") + display : std::string()));
  }
  auto extension = find_page_extension(settings.page_extension_folder);
  if (!extension) return std::move(extension).take_error();
  return std::unique_ptr<runtime::Host>(std::make_unique<GtkHost>(settings, std::move(*extension)));
}

}  // namespace shell::host::gtk
