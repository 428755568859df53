/*
 * Drives real pages against a live bridge and collects what they post. start() builds host,
 * application and bridge in that order, then takes the bridge's place as the application's page
 * channel, so on_page_message() sees each text first. Texts with the report prefix go into
 * reports_, which loads() and ask() search; the others are logged and passed on. open(),
 * wait_loaded() and settle() turn the GLib main loop themselves until their condition holds or
 * their time is up. Pages of the app origin have to be registered before a window requests them.
 */
#include "tests/e2e/support/bridge_session.hpp"

#include <glib.h>

#include <utility>

#include "shell/host/gtk/gtk_host.hpp"
#include "shell/modules/http_bridge_module.hpp"
#include "shell/modules/http_module.hpp"
#include "shell/modules/window_module.hpp"
#include "shell/support/json.hpp"
#include "shell/support/random_ids.hpp"
#include "tests/e2e/support/main_loop.hpp"

namespace shell::e2e {

using support::Json;

namespace {

constexpr std::string_view kReportPrefix = "report:";

// "scheme://host/path?query" -> "/path"
std::string path_of(const std::string& url) {
  const auto scheme_end = url.find("://");
  const auto path = url.find('/', scheme_end == std::string::npos ? 0 : scheme_end + 3);
  if (path == std::string::npos) return "/";
  return url.substr(path, url.find_first_of("?#", path) - path);
}

}  // namespace

// Stands in for the Shell module: records the address a page asks to open
// and answers null, so no link ever leaves the machine.
struct BridgeSession::ShellRecorder final : bridge::Module {
  std::string_view name() const override { return "Shell"; }

  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord& caller) override {
    const Json& command = message.json();
    // A null cmd covers both a message that is not an object and one without the key, so past the
    // next check command is known to be an object and find() can be used on it.
    const Json* cmd = command.is_object() && command.contains("cmd") ? &command["cmd"] : nullptr;
    if (!cmd || !cmd->is_string() || *cmd != "open") {
      return support::error("unknown variant `" + (cmd ? cmd->dump() : "") + "`, expected `open`");
    }
    const auto path = command.find("path");
    if (path == command.end() || !path->is_string()) return support::error("missing field `path`");
    {
      std::lock_guard lock(mutex);
      requests.push_back({caller.label, path->get<std::string>()});
    }
    return bridge::ModuleTask([](const bridge::Resolver& resolver) { resolver.resolve(nullptr); });
  }

  mutable std::mutex mutex;
  std::vector<OpenRequest> requests;
};

support::Result<std::unique_ptr<BridgeSession>> BridgeSession::start(
    const app::PlayerService& player) {
  std::unique_ptr<BridgeSession> session(new BridgeSession());
  session->config_ = app::build_shell_config(player, {});
  auto host = host::gtk::create_gtk_host(
      {session->config_.identifier, session->config_.package.product_name,
       session->config_.default_icon, TIVALONA_PAGE_EXTENSION_DIR});
  if (!host) return std::move(host).take_error();
  session->host_ = std::move(*host);
  auto key = support::generate_invoke_key();
  if (!key) return std::move(key).take_error();
  session->app_ =
      std::make_unique<runtime::Application>(session->config_, *session->host_, std::move(*key));

  // The callbacks keep a raw pointer. It stays valid when the unique_ptr is moved to the caller,
  // because the session itself does not move.
  BridgeSession* self = session.get();
  session->app_->set_app_request_handler(
      [self](const runtime::AppRequest& request, const runtime::WindowRecord&) {
        // Looked up at each request, so pages can be added or replaced after start(). An
        // unregistered path gives an empty optional.
        auto found = self->app_pages_.find(path_of(request.url));
        if (found == self->app_pages_.end()) return std::optional<runtime::AppResponse>();
        runtime::AppResponse page;
        page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        page.body = found->second;
        return std::optional<runtime::AppResponse>(page);
      });

  auto bridge = bridge::Bridge::create(*session->app_, 4);
  if (!bridge) return std::move(bridge).take_error();
  session->bridge_ = std::move(*bridge);
  session->native_ = std::make_unique<app::NativeCommandTable>(*session->app_);
  session->bridge_->set_native_commands(*session->native_);
  auto shell = std::make_unique<ShellRecorder>();
  // Taken before the module is moved into the bridge; usable only while bridge_ lives.
  session->shell_ = shell.get();
  session->bridge_->add_module(std::move(shell));
  session->bridge_->add_module(std::make_unique<modules::WindowModule>(*session->bridge_));
  session->bridge_->add_module(
      std::make_unique<modules::HttpBridgeModule>(modules::http_settings_from(session->config_)));
  // In front of the bridge, which installed itself as the page channel.
  session->app_->set_page_channel(self);
  return session;
}

// The windows go first, while the channel is still attached and the loop can deliver their events.
// Then bridge, application and host are released in reverse order of creation, since each was
// built on the next. app_ is null when start() failed early.
BridgeSession::~BridgeSession() {
  if (app_) {
    for (const auto& window : app_->windows()) host_->destroy_window(window.id);
    run_until([&] { return app_->windows().empty(); }, 5s);
    app_->set_page_channel(nullptr);
  }
  bridge_.reset();
  app_.reset();
  host_.reset();
}

// The key needs its leading slash, because path_of() returns one.
void BridgeSession::app_page(const std::string& path, std::string html) {
  app_pages_[path] = std::move(html);
}

std::string BridgeSession::page(const std::string& body) {
  return "<!doctype html><html><head><meta charset='utf-8'><title>page</title></head><body>" +
         body +
         "<script>addEventListener('load', () => window.ipc.postMessage('report:' + "
         "JSON.stringify({loaded: location.href})));</script></body></html>";
}

support::Result<runtime::WindowId> BridgeSession::open(const std::string& label,
                                                       const std::string& address,
                                                       const std::string& title) {
  runtime::WindowOptions options;
  options.label = label;
  options.url = address;
  options.title = title.empty() ? label : title;
  options.width = 320;
  options.height = 240;
  // Counted before the window exists, so earlier loads under a reused label don't satisfy the
  // wait: with two on record, a third is required.
  const std::size_t before = loads(label);
  auto id = bridge_->create_window(options);
  if (!id) return id;
  if (!wait_loaded(label, before)) return support::error("the page of " + label + " did not load");
  return id;
}

std::size_t BridgeSession::loads(const std::string& label) const {
  std::size_t count = 0;
  for (const auto& [from, report] : reports_) {
    if (from == label && report.contains("loaded")) ++count;
  }
  return count;
}

bool BridgeSession::wait_loaded(const std::string& label, std::size_t count) {
  return run_until([&] { return loads(label) > count; });
}

bool BridgeSession::run(const std::string& label, const std::string& script) {
  auto window = app_->window_by_label(label);
  return window && host_->evaluate_script(window->id, script).has_value();
}

// The expression is pasted into "await (...)", so statements don't work here. Each call has its
// own number, which keeps a late answer to a timed-out call from being taken for this one.
// undefined is sent as null because JSON.stringify would drop the member and leave no "value" to
// read.
Json BridgeSession::ask(const std::string& label, const std::string& expression,
                        std::chrono::milliseconds timeout) {
  const std::string seq = std::to_string(++asked_);
  const std::string script =
      "(async () => { const report = (r) => window.ipc.postMessage('report:' + "
      "JSON.stringify(r)); try { const v = await (" +
      expression + "); report({seq: " + seq +
      ", value: v === undefined ? null : v}); } catch (e) { report({seq: " + seq +
      ", error: String(e)}); } })()";
  if (!run(label, script)) return Json{{"error", "no window " + label}};
  Json answer = Json{{"error", "no answer within the time allowed"}};
  // Blocking rather than polling: a poll's sleep would add to every round
  // trip a page makes while the test waits.
  e2e::run_blocking_until(
      [&] {
        for (const auto& [from, report] : reports_) {
          if (from != label || !report.contains("seq") || report["seq"].dump() != seq) continue;
          answer = report.contains("error") ? Json{{"error", report["error"]}} : report["value"];
          return true;
        }
        return false;
      },
      timeout);
  return answer;
}

// The condition never holds, so the loop turns for the whole duration.
void BridgeSession::settle(std::chrono::milliseconds duration) {
  run_until([] { return false; }, duration);
}

void BridgeSession::turn() {
  // The iteration does not block, so run_until() can check its deadline; the half-millisecond
  // sleep keeps an idle loop from spinning.
  if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
}

std::vector<OpenRequest> BridgeSession::open_requests() const {
  std::lock_guard lock(shell_->mutex);
  return shell_->requests;
}

void BridgeSession::clear_open_requests() {
  std::lock_guard lock(shell_->mutex);
  shell_->requests.clear();
}

void BridgeSession::on_page_message(const runtime::WindowRecord& window,
                                    runtime::PageMessage message) {
  const std::string& text = message.text;
  if (text.rfind(kReportPrefix, 0) == 0) {
    // Parsing without exceptions turns malformed JSON into a discarded value. It is stored all the
    // same, but contains() is false for it, so loads() and ask() pass over it.
    Json report = Json::parse(text.substr(kReportPrefix.size()), nullptr, false);
    reports_.emplace_back(window.label, std::move(report));
    return;
  }
  // Must come before the move below, since text refers into message.
  posted_.push_back({window.label, text, message.source, message.document});
  bridge_->on_page_message(window, std::move(message));
}

void BridgeSession::on_window_event(const runtime::WindowRecord& window,
                                    const runtime::WindowEvent& event) {
  // Window events and close requests are handed on because the session holds the channel the
  // bridge had installed itself on.
  bridge_->on_window_event(window, event);
}

bool BridgeSession::on_close_requested(const runtime::WindowRecord& window) {
  return bridge_->on_close_requested(window);
}

}  // namespace shell::e2e
