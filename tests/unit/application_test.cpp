// The application object over a scripted host: start-up, the registry, and
// how what the platform reports is passed on.

#include "shell/runtime/application.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace shell::runtime {
namespace {

// A host that records what it is asked and fails creation on request.
class ScriptedHost : public Host {
 public:
  // What create_window was given, in order; a creation that fails leaves no entry.
  std::vector<std::pair<WindowOptions, WebviewSettings>> created;
  std::vector<WindowId> destroyed;
  std::optional<std::string> fail_creation_of;  // label
  // Empty until quit() is called, which lets a test tell no quit at all from a quit with 0.
  std::optional<int> quit_status;
  int run_status = 0;
  HostDelegate* delegate = nullptr;

  std::string app_origin() const override { return "tivalona://localhost"; }
  void set_delegate(HostDelegate* d) override { delegate = d; }
  // Runs the task at once inside the call, so its effects can be checked on the next line.
  void post(std::function<void()> task) override { task(); }
  // Delayed tasks are dropped and never run, so no test here can rely on one.
  void post_after(std::chrono::milliseconds, std::function<void()>) override {}
  // Takes the place of the event loop: a test puts here what should happen while run() is active.
  std::function<void()> during_run;
  int run() override {
    if (during_run) during_run();
    // A status given to quit() wins over run_status, so a test that sets the two apart can see
    // which one ended the loop.
    return quit_status.value_or(run_status);
  }
  void quit(int status) override { quit_status = status; }
  [[noreturn]] void exit_process(int) override { std::abort(); }
  Result<WindowId> create_window(const WindowOptions& options,
                                 const WebviewSettings& settings) override {
    if (fail_creation_of == options.label) return support::error("no engine");
    created.emplace_back(options, settings);
    // The size is read after the entry is added, so the first window gets id 11 and the second 12.
    return WindowId(created.size() + 10);
  }
  void destroy_window(WindowId window) override {
    destroyed.push_back(window);
    // The event arrives before destroy_window returns, as part of the same call. The delegate is
    // not checked, so it must have been set by then.
    delegate->on_window_event(window, event::Destroyed{});
  }
  Result<void> evaluate_script(WindowId, const std::string&) override { return {}; }
  Result<void> evaluate_in_document(WindowId, DocumentId, const std::string&) override {
    return {};
  }
  DocumentId current_document(WindowId) const override { return 0; }
  Result<void> load_url(WindowId, const std::string&) override { return {}; }
  std::string current_url(WindowId) const override { return {}; }
  Result<WindowState> window_state(WindowId) const override { return WindowState{}; }
  Result<void> apply(WindowId, const WindowCommand&) override { return {}; }
  std::vector<Monitor> available_monitors() const override { return {}; }
  std::optional<Monitor> primary_monitor() const override { return std::nullopt; }
  std::optional<Monitor> current_monitor(WindowId) const override { return std::nullopt; }
  Result<std::string> read_clipboard_text(ClipboardError*) override { return std::string(); }
  Result<void> write_clipboard_text(const std::string&, ClipboardError*) override { return {}; }
  Result<void> open_with_default_handler(const std::string&) override { return {}; }
  Result<void> start_program(const std::string&, const std::string&) override { return {}; }
};

// Keeps copies of the labels, not the records: a record is lent by reference for the call, and its
// window may be gone when the test looks.
class RecordingChannel : public PageChannel {
 public:
  std::vector<std::pair<std::string, std::string>> messages;  // label, text
  std::vector<std::string> destroyed;
  // The answer given to every close request; a test sets it to false to refuse.
  bool allow_close = true;
  void on_page_message(const WindowRecord& window, PageMessage message) override {
    messages.emplace_back(window.label, std::move(message.text));
  }
  void on_window_event(const WindowRecord& window, const WindowEvent& event) override {
    if (std::holds_alternative<event::Destroyed>(event)) destroyed.push_back(window.label);
  }
  bool on_close_requested(const WindowRecord&) override { return allow_close; }
};

// The default address resolves to the bare app origin, without a path.
WindowOptions window(const std::string& label, const std::string& url = "index.html") {
  WindowOptions options;
  options.label = label;
  options.url = url;
  return options;
}

ShellConfig config_with(std::vector<WindowOptions> windows) {
  ShellConfig config;
  config.windows = std::move(windows);
  return config;
}

// Relative addresses are joined to the origin with exactly one "/", whether or not they start with
// one, and index.html becomes the origin alone. An address with a scheme stays as it is, including
// data: and about:, which have no "//".
TEST(ApplicationTest, ResolvesWindowAddressesAgainstTheAppOrigin) {
  ScriptedHost host;
  const ShellConfig config;
  Application app(config, host, "key");
  const std::pair<std::string, std::string> cases[] = {
      {"loader.html", "tivalona://localhost/loader.html"},
      {"/loader.html", "tivalona://localhost/loader.html"},
      {"pages/a.html?x=1", "tivalona://localhost/pages/a.html?x=1"},
      {"index.html", "tivalona://localhost"},
      {"https://player.tivalona.ru/webplayer/", "https://player.tivalona.ru/webplayer/"},
      {"http://localhost:47807/webplayer/", "http://localhost:47807/webplayer/"},
      {"data:text/html,hi", "data:text/html,hi"},
      {"about:blank", "about:blank"},
  };
  for (const auto& [address, resolved] : cases) {
    EXPECT_EQ(app.resolve_address(address), resolved) << address;
  }
}

// The second label is not ASCII and must be accepted all the same. The order of labels() must
// follow the configuration.
TEST(ApplicationTest, StartUpCreatesTheConfiguredWindowsInOrderWithTheProvidedScripts) {
  ScriptedHost host;
  host.run_status = 0;
  const ShellConfig config = config_with({window("loader", "loader.html"), window("второе")});
  Application app(config, host, "key");
  // The script's text repeats both arguments, which shows that the provider receives the resolved
  // address and not the configured "loader.html".
  app.set_script_provider([](const WindowOptions& options, const std::string& url) {
    return std::vector<std::string>{"// " + options.label + " " + url};
  });
  auto status = app.run();
  ASSERT_TRUE(status) << status.error();
  ASSERT_EQ(host.created.size(), 2u);
  EXPECT_EQ(host.created[0].second.start_url, "tivalona://localhost/loader.html");
  EXPECT_EQ(host.created[0].second.scripts,
            std::vector<std::string>{"// loader tivalona://localhost/loader.html"});
  EXPECT_EQ(app.labels(), (std::vector<std::string>{"loader", "второе"}));
}

// The bad label comes second on purpose: the valid first window must not open either, so all
// labels have to be checked before the first creation.
TEST(ApplicationTest, AnInvalidLabelFailsStartUpBeforeAnyWindowOpens) {
  ScriptedHost host;
  const ShellConfig config = config_with({window("loader"), window("bad label")});
  Application app(config, host, "key");
  auto status = app.run();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), kInvalidLabelText);
  EXPECT_TRUE(host.created.empty());
}

// The first window exists by the time the second fails, so start-up has to undo it and not merely
// report the error.
TEST(ApplicationTest, AWindowThatCannotBeCreatedFailsStartUpAndClosesTheOthers) {
  ScriptedHost host;
  host.fail_creation_of = "second";
  const ShellConfig config = config_with({window("first"), window("second")});
  Application app(config, host, "key");
  auto status = app.run();
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "failed to create webview: no engine");
  // 11 is the id the host gave to "first"; "second" never got one.
  EXPECT_EQ(host.destroyed, std::vector<WindowId>{11});
  EXPECT_TRUE(app.labels().empty());
  EXPECT_FALSE(host.quit_status);  // the loop never ran, nothing to end
}

// The host must not be asked a second time, hence the count of created windows as well as the
// error text.
TEST(ApplicationTest, ALabelInUseIsRefused) {
  ScriptedHost host;
  const ShellConfig config;
  Application app(config, host, "key");
  ASSERT_TRUE(app.create_window(window("main")));
  auto again = app.create_window(window("main"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window with label `main` already exists");
  EXPECT_EQ(host.created.size(), 1u);
}

// Destroys both windows from inside run(). The loop may end only after the second, and the page
// channel hears of each.
TEST(ApplicationTest, TheLoopEndsWithZeroWhenTheLastWindowIsDestroyed) {
  ScriptedHost host;
  const ShellConfig config = config_with({window("loader"), window("main")});
  Application app(config, host, "key");
  RecordingChannel channel;
  app.set_page_channel(&channel);
  host.run_status = 7;  // what run() gives when nobody quits
  host.during_run = [&] {
    // The id is copied out first, so nothing here depends on the window's record once it is
    // removed.
    const WindowId main = app.window_by_label("main")->id;
    host.destroy_window(main);
    // This can be checked straight away because the host reports the destruction within the call.
    EXPECT_FALSE(app.window_by_label("main"));
    EXPECT_FALSE(host.quit_status);  // loader is still open
    host.destroy_window(app.window_by_label("loader")->id);
  };
  auto status = app.run();
  ASSERT_TRUE(status);
  // With 7 as the host's own result, a 0 can only come from the application calling quit(0).
  EXPECT_EQ(*status, 0);
  // The channel still gets the label of a window that is going away, in the order of destruction.
  EXPECT_EQ(channel.destroyed, (std::vector<std::string>{"main", "loader"}));
  EXPECT_TRUE(app.labels().empty());
}

// Covers the time before a page channel is set and the time after. The message sent first must not
// turn up later, as the final list holds only "hello".
TEST(ApplicationTest, CloseRequestsAndPageTextsGoToThePageChannel) {
  ScriptedHost host;
  const ShellConfig config;
  Application app(config, host, "key");
  auto id = app.create_window(window("main"));
  ASSERT_TRUE(id);
  // Nothing listens yet: texts are dropped, close requests granted.
  app.on_page_message(*id, {"dropped", "tivalona://localhost", 1});
  EXPECT_TRUE(app.on_close_requested(*id));

  RecordingChannel channel;
  channel.allow_close = false;
  app.set_page_channel(&channel);
  app.on_page_message(*id, {"hello", "tivalona://localhost", 1});
  // No window has the id 999, so this text must not reach the channel.
  app.on_page_message(999, {"from nowhere", "tivalona://localhost", 2});
  EXPECT_EQ(channel.messages,
            (std::vector<std::pair<std::string, std::string>>{{"main", "hello"}}));
  // The channel's refusal is passed back to the host unchanged.
  EXPECT_FALSE(app.on_close_requested(*id));
}

// The handler builds its body from the window's record and the request, so the text shows that
// both arrived and belong to the window that asked.
TEST(ApplicationTest, AppRequestsAreAnsweredForTheRequestingWindow) {
  ScriptedHost host;
  const ShellConfig config;
  Application app(config, host, "key");
  auto id = app.create_window(window("loader", "loader.html"));
  ASSERT_TRUE(id);
  AppRequest request;
  request.url = "tivalona://localhost/main.js";
  EXPECT_FALSE(app.on_app_request(*id, request));  // no handler yet
  app.set_app_request_handler([](const AppRequest& r, const WindowRecord& w) {
    AppResponse response;
    response.body = w.label + " " + w.start_url + " " + r.url;
    return std::optional<AppResponse>(response);
  });
  auto answer = app.on_app_request(*id, request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "loader tivalona://localhost/loader.html tivalona://localhost/main.js");
  // The handler is set by now and answers whatever it is given, so only the unknown window id can
  // lead to no answer.
  EXPECT_FALSE(app.on_app_request(999, request));
}

}  // namespace
}  // namespace shell::runtime
