/*
 * Connects the application to the pages' script side. create() draws the run's names, and the
 * constructor wires the parts and installs the bridge on the application as page channel and
 * script provider. From then on page messages go to the dispatcher, which picks a module or the
 * native commands, while window events and close requests go to the event hub. Module tasks run on
 * the pool.
 */
#include "shell/bridge/bridge.hpp"

#include <utility>

#include "shell/support/random_ids.hpp"

namespace shell::bridge {

namespace {

// Commands arriving before the application installed its table get the
// answer a table without them would give.
class NoNativeCommands final : public NativeCommands {
 public:
  void call(const std::string& command, const support::Json&, const runtime::WindowRecord&,
            const Resolver& resolver) override {
    resolver.reject("command " + command + " not found");
  }
};

NoNativeCommands& no_native_commands() {
  static NoNativeCommands none;  // stateless
  return none;
}

}  // namespace

support::Result<std::unique_ptr<Bridge>> Bridge::create(runtime::Application& app,
                                                        std::size_t pool_threads) {
  auto dispatch_name = support::random_uuid_v4();
  // Either draw can fail, and returning here leaves `app` untouched.
  if (!dispatch_name) return std::move(dispatch_name).take_error();
  auto registry_name = support::random_uuid_v4();
  if (!registry_name) return std::move(registry_name).take_error();
  RunValues run{app.invoke_key(), std::move(*dispatch_name), std::move(*registry_name)};
  return std::unique_ptr<Bridge>(new Bridge(app, std::move(run), pool_threads));
}

// Members are built in declaration order, so `run_` is filled before `events_` reads it. The
// dispatcher keeps `this` and the address of `policy_`, so the bridge must stay where it was
// built.
Bridge::Bridge(runtime::Application& app, RunValues run, std::size_t pool_threads)
    : app_(app),
      run_(std::move(run)),
      script_options_(page_script_options(app.config())),
      policy_(app.host().app_origin(), app.config().security.remote_access),
      events_(app, run_.event_dispatch_name),
      dispatcher_(DispatcherParts{
          .invoke_key = run_.invoke_key,
          .policy = &policy_,
          .sink = this,
          .run_task = [this](std::function<void()> task) { pool_.post(std::move(task)); },
          .run_script =
              [&app](runtime::WindowId id, runtime::DocumentId document,
                     const std::string& script) {
                (void)app.host().evaluate_in_document(id, document, script);
              },
          .diagnostics = nullptr,
      }),
      pool_(pool_threads) {
  add_module(std::make_unique<EventModule>(app_, events_, run_.listener_registry_name));
  app_.set_page_channel(this);
  // Labels are read at each call, so the scripts reflect the windows known at that moment.
  app_.set_script_provider([this](const runtime::WindowOptions& options, const std::string&) {
    return bootstrap_scripts(run_, options.label, app_.labels(), script_options_);
  });
}

Bridge::~Bridge() {
  // Unhooks while the members are still alive; otherwise the application would keep a dangling
  // pointer to the bridge.
  app_.set_page_channel(nullptr);
  app_.set_script_provider(nullptr);
}

void Bridge::add_module(std::unique_ptr<Module> module) {
  // The dispatcher keeps a bare pointer and `modules_` the ownership. Registering must come before
  // the move, which empties `module`. If two modules share a name, the first one added answers.
  dispatcher_.add_module(*module);
  modules_.push_back(std::move(module));
}

support::Result<runtime::WindowId> Bridge::create_window(const runtime::WindowOptions& options) {
  auto id = app_.create_window(options);
  if (!id) return id;
  // The hub is told only if the window's record can still be found.
  if (auto record = app_.window_by_id(*id)) events_.on_window_created(*record);
  return id;
}

void Bridge::on_page_message(const runtime::WindowRecord& window, runtime::PageMessage message) {
  dispatcher_.receive(window, message, native_ ? *native_ : no_native_commands());
}

void Bridge::on_window_event(const runtime::WindowRecord& window,
                             const runtime::WindowEvent& event) {
  events_.on_window_event(window, event);
}

bool Bridge::on_close_requested(const runtime::WindowRecord& window) {
  return events_.on_close_requested(window);
}

void Bridge::run_in_document(runtime::WindowId window, runtime::DocumentId document,
                             std::string script) {
  // A window closed or a document ended meanwhile drops its answers silently.
  app_.host().post_script(window, document, std::move(script));
}

}  // namespace shell::bridge
