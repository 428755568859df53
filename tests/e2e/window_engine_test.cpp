// The "Window" module in the real engine: pages create, query and change
// windows through the bridge, over the GTK backend at a scale factor of 2.

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/bridge/bridge.hpp"
#include "shell/host/gtk/gtk_host.hpp"
#include "src/builtin_config.hpp"
#include "src/builtin_modules.hpp"
#include "tests/e2e/support/main_loop.hpp"
#include "tests/e2e/support/process.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;
using runtime::WindowId;
using support::Json;

// The expected sizes and positions in the tests are written out for this factor, so changing it
// means changing them too.
constexpr int kScale = 2;

// The application's command table, replaced by one command through which
// test pages report back.
class Reports final : public bridge::NativeCommands {
 public:
  struct Report {
    std::string label;
    Json args;
  };
  // Reports of all windows in order of arrival, kept for the whole test. Readers search it from
  // the start and pick by label or sequence number.
  std::vector<Report> all;

  void call(const std::string& command, const Json& args, const runtime::WindowRecord& caller,
            const bridge::Resolver& resolver) override {
    // Any other command is refused, so a page that calls one sees a rejected promise instead of
    // waiting without end.
    if (command != "report") return resolver.reject("command " + command + " not found");
    all.push_back({caller.label, args});
    resolver.resolve(nullptr);
  }
};

// Every window shows this page from the app origin: it reports when loaded.
constexpr const char* kPage =
    "<!doctype html><meta charset='utf-8'><title>page</title><body><script>"
    "addEventListener('load', () => __BRIDGE__.invoke('report', {loaded: true}));"
    "</script></body>";

// Gives each test a fresh host, application and bridge with one loaded window, "driver". Tests act
// by running JavaScript in a page through ask(); the answer comes back as a "report" command into
// reports_, while the test waits in the main loop.
class WindowModuleInEngine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_home_ = new TempDir();
    // GLib looks up the data directory once and remembers it, so this has to come before the first
    // host. TRUE replaces a value inherited from the environment, which keeps the user's own data
    // out of the tests.
    g_setenv("XDG_DATA_HOME", data_home_->path().c_str(), TRUE);
    // Before the toolkit starts: every window then has two device pixels
    // per logical pixel, so logical and physical answers differ.
    g_setenv("GDK_SCALE", std::to_string(kScale).c_str(), TRUE);
  }
  static void TearDownTestSuite() { delete data_home_; }

  // Builds from the bottom up: the application needs the host, the bridge needs the application,
  // and commands and modules are in place before the first page can call them.
  void SetUp() override {
    config_ = app::build_shell_config({"http://127.0.0.1", "127.0.0.1"}, {});
    auto host = host::gtk::create_gtk_host({config_.identifier, config_.package.product_name,
                                            config_.default_icon, TIVALONA_PAGE_EXTENSION_DIR});
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    app_ = std::make_unique<runtime::Application>(config_, *host_, "window-module-e2e-key");
    // The address is ignored, so "driver.html" and "probe.html" show the same page and differ only
    // in name.
    app_->set_app_request_handler([](const runtime::AppRequest&, const runtime::WindowRecord&) {
      runtime::AppResponse page;
      page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
      page.body = kPage;
      return std::optional<runtime::AppResponse>(page);
    });
    auto bridge = bridge::Bridge::create(*app_, 2);
    ASSERT_TRUE(bridge) << bridge.error();
    bridge_ = std::move(*bridge);
    bridge_->set_native_commands(reports_);
    app::add_builtin_modules(*bridge_);

    runtime::WindowOptions driver;
    driver.label = "driver";
    driver.url = "driver.html";
    driver.width = 200;
    driver.height = 150;
    ASSERT_TRUE(bridge_->create_window(driver));
    ASSERT_TRUE(wait_loaded("driver"));
  }

  void TearDown() override {
    // Runs even when SetUp stopped at a failed assertion, in which case there may be no
    // application yet.
    if (app_) {
      for (const auto& window : app_->windows()) host_->destroy_window(window.id);
      // Gives the main loop up to five seconds to let the windows leave the application's list
      // before the objects behind them are destroyed.
      run_until([&] { return app_->windows().empty(); }, 5s);
    }
    // The reverse of the order in SetUp, so nothing outlives what it was built on. The bridge also
    // goes before reports_, which as a later member would otherwise be destroyed first.
    bridge_.reset();
    app_.reset();
    host_.reset();
  }

  bool wait_loaded(const std::string& label) {
    return run_until([&] {
      for (const auto& report : reports_.all) {
        if (report.label == label && report.args.contains("loaded")) return true;
      }
      return false;
    });
  }

  // Awaits the JavaScript expression `expression` in the page of `label`;
  // the value it settles with, or {"error": text} when it rejects.
  Json ask(const std::string& label, const std::string& expression) {
    // Numbers start at 1. A page's "loaded" report carries no number and is read as 0 below, so it
    // can never pass for an answer.
    const int seq = ++asked_;
    // W, wh and xy are there for the expression to use: wh awaits a size and gives [width,
    // height], xy awaits a position and gives [x, y]. An undefined result is sent as null, because
    // JSON would drop the key and the report would have no value.
    const std::string script =
        "(async () => { const W = __BRIDGE__.window; "
        "const wh = async (s) => { const v = await s; return [v.width, v.height]; }; "
        "const xy = async (p) => { const v = await p; return [v.x, v.y]; }; try { const v = await "
        "(" +
        expression + "); __BRIDGE__.invoke('report', {seq: " + std::to_string(seq) +
        ", value: v === undefined ? null : v}); } catch (e) { __BRIDGE__.invoke('report', {seq: " +
        std::to_string(seq) + ", failure: String(e)}); } })()";
    auto window = app_->window_by_label(label);
    EXPECT_TRUE(window) << label;
    // The expectation above records the failure without leaving the function, so the missing
    // window must be caught here before its id is used.
    if (!window) return nullptr;
    EXPECT_TRUE(host_->evaluate_script(window->id, script));
    Json answer;
    const bool answered = run_until([&] {
      for (const auto& report : reports_.all) {
        if (report.args.value("seq", 0) != seq) continue;
        answer = report.args.contains("failure") ? Json{{"error", report.args["failure"]}}
                                                 : report.args["value"];
        return true;
      }
      return false;
    });
    // Without an answer the result is null, the same as for a call that returns nothing; this
    // failure is what tells the two apart.
    EXPECT_TRUE(answered) << "no answer to " << expression;
    return answer;
  }

  // Asks until the answer is `expected` (window systems apply changes
  // asynchronously) and returns the last answer.
  Json ask_until(const std::string& label, const std::string& expression, const Json& expected) {
    Json answer;
    run_until(
        [&] {
          // Each try runs the expression anew under its own number, so a late answer to an earlier
          // try is not mistaken for this one. Use it only with expressions that may be repeated.
          answer = ask(label, expression);
          return answer == expected;
        },
        5s);
    // After a timeout this is the last wrong answer, which lets the caller's comparison print what
    // the window really said.
    return answer;
  }

  // Creates a window from the driver page through the page API.
  Json create(const std::string& label, const std::string& options) {
    // Label and options are pasted into the script as they are: options is the text of a
    // JavaScript object, and the label must not contain a single quote. The outcome is "created"
    // or an object whose error holds the event's payload.
    const Json outcome =
        ask("driver", "new Promise((resolve) => { const w = new W.WebviewWindow('" + label + "', " +
                          options +
                          "); w.once('bridge://created', () => resolve('created')); "
                          "w.once('bridge://error', (e) => resolve({error: e.payload})); })");
    if (outcome == "created") {
      // The created event does not say that the page has loaded, and the tests go on to run
      // scripts in it.
      EXPECT_TRUE(wait_loaded(label)) << label;
    }
    return outcome;
  }

  // Shared by all tests of the suite, because the environment variable naming it is set only once.
  static TempDir* data_home_;
  runtime::ShellConfig config_;
  std::unique_ptr<runtime::Host> host_;
  std::unique_ptr<runtime::Application> app_;
  std::unique_ptr<bridge::Bridge> bridge_;
  Reports reports_;
  int asked_ = 0;
};
TempDir* WindowModuleInEngine::data_home_ = nullptr;

// The same shape that wh and xy produce in the page, so answers can be compared directly.
Json pair(int first, int second) {
  return Json::array({first, second});
}

TEST_F(WindowModuleInEngine, AnswersAreInPhysicalPixelsAndLogicalSizesAreScaled) {
  ASSERT_EQ(create("sized", "{url: 'probe.html', width: 300, height: 200}"), "created");
  EXPECT_EQ(ask("sized", "W.getCurrent().scaleFactor()"), kScale);
  // 300 by 200 logical pixels at a scale of 2 are 600 by 400 physical ones.
  EXPECT_EQ(ask_until("sized", "wh(W.getCurrent().innerSize())", pair(600, 400)), pair(600, 400));

  // From another page, by label, in either unit.
  EXPECT_EQ(
      ask("driver", "W.WebviewWindow.getByLabel('sized').setSize(new W.LogicalSize(320, 240))"),
      nullptr);
  EXPECT_EQ(ask_until("sized", "wh(W.getCurrent().innerSize())", pair(640, 480)), pair(640, 480));
  EXPECT_EQ(
      ask("driver", "W.WebviewWindow.getByLabel('sized').setSize(new W.PhysicalSize(500, 300))"),
      nullptr);
  // A physical size is taken as it is; scaled like a logical one it would come out as 1000 by 600.
  EXPECT_EQ(ask_until("sized", "wh(W.getCurrent().innerSize())", pair(500, 300)), pair(500, 300));
}

TEST_F(WindowModuleInEngine, APositionOrSizeLimitNeedsBothOfItsHalves) {
  ASSERT_EQ(create("both", "{url: 'probe.html', width: 200, height: 100, x: 150, y: 120}"),
            "created");
  ASSERT_EQ(create("x-only", "{url: 'probe.html', width: 200, height: 100, x: 150}"), "created");
  // The requested 150 and 120 in logical pixels, doubled.
  const Json placed = pair(300, 240);
  EXPECT_EQ(ask_until("both", "xy(W.getCurrent().outerPosition())", placed), placed);
  const Json unplaced = ask("x-only", "xy(W.getCurrent().outerPosition())");
  // Had the lone x been used, the window would stand at 150 times 2, which is 300. Where it really
  // goes is left open.
  EXPECT_NE(unplaced.at(0), 300) << unplaced;
  // Far outside any screen (and the range of int): created all the same.
  ASSERT_EQ(create("far", "{url: 'probe.html', width: 1e10, height: 100, x: 1e10, y: -1e300}"),
            "created");
  // Null means the call settled without an error; where the window ends up is not checked.
  EXPECT_EQ(ask("far", "W.getCurrent().setPosition(new W.LogicalPosition(-1e12, 1e12))"), nullptr);

  ASSERT_EQ(create("min-both",
                   "{url: 'probe.html', width: 300, height: 200, minWidth: 280, "
                   "minHeight: 180}"),
            "created");
  ASSERT_EQ(create("min-width-only", "{url: 'probe.html', width: 300, height: 200, minWidth: 280}"),
            "created");
  for (const char* label : {"min-both", "min-width-only"}) {
    EXPECT_EQ(ask(label, "W.getCurrent().setSize(new W.LogicalSize(100, 100))"), nullptr);
  }
  // The requested 100 by 100 is raised to the minimum of 280 by 180, which is 560 by 360 in
  // physical pixels.
  EXPECT_EQ(ask_until("min-both", "wh(W.getCurrent().innerSize())", pair(560, 360)),
            pair(560, 360));
  // A minimum width without a height sets no limit, so the full request goes through: 100 by 100
  // becomes 200 by 200. With the width limit in force it would be 560 wide.
  EXPECT_EQ(ask_until("min-width-only", "wh(W.getCurrent().innerSize())", pair(200, 200)),
            pair(200, 200));
}

TEST_F(WindowModuleInEngine, ThemeDarkInAnyCaseSelectsTheDarkTheme) {
  ASSERT_EQ(create("dark", "{url: 'probe.html', width: 200, height: 100, theme: 'DARK'}"),
            "created");
  ASSERT_EQ(create("other", "{url: 'probe.html', width: 200, height: 100, theme: 'darkish'}"),
            "created");
  EXPECT_EQ(ask("dark", "W.getCurrent().theme()"), "dark");
  // "darkish" begins with "dark" but is not that word, so matching by prefix would fail here.
  EXPECT_EQ(ask("other", "W.getCurrent().theme()"), "light");
}

TEST_F(WindowModuleInEngine, AHiddenWindowKeepsItsPageRunning) {
  ASSERT_EQ(create("probe", "{url: 'probe.html', width: 200, height: 100}"), "created");
  // Asked from the driver's page, so this also covers reaching a window by label from another one.
  EXPECT_EQ(ask("driver", "W.WebviewWindow.getByLabel('probe').isVisible()"), true);
  EXPECT_EQ(ask("driver", "W.WebviewWindow.getByLabel('probe').hide()"), nullptr);
  EXPECT_EQ(ask("driver", "W.WebviewWindow.getByLabel('probe').isVisible()"), false);
  // The hidden page still runs its scripts and uses the bridge.
  EXPECT_EQ(ask("probe", "new Promise((r) => setTimeout(() => r(W.getCurrent().isVisible()), 50))"),
            false);
  EXPECT_EQ(ask("driver", "W.WebviewWindow.getByLabel('probe').show()"), nullptr);
  EXPECT_EQ(ask("probe", "W.getCurrent().isVisible()"), true);
}

TEST_F(WindowModuleInEngine, AClosedWindowsLabelIsRefusedAndFreeAgain) {
  ASSERT_EQ(create("probe", "{url: 'probe.html', width: 200, height: 100}"), "created");
  EXPECT_EQ(ask("driver", "W.WebviewWindow.getByLabel('probe').close()"), nullptr);
  // Closing takes effect through the main loop; the label has to be gone from the application
  // before the next steps mean anything.
  ASSERT_TRUE(run_until([&] { return !app_->window_by_label("probe"); }));
  EXPECT_EQ(ask("driver", "new W.WebviewWindow('probe', {skip: true}).show()"),
            (Json{{"error", "webview not found: invalid label or it was closed"}}));
  EXPECT_EQ(ask("driver", "W.WebviewWindow.getByLabel('probe')"), nullptr);  // list updated
  // Only a label that was fully released can be used again; a leftover entry would give an error
  // outcome here.
  EXPECT_EQ(create("probe", "{url: 'probe.html', width: 200, height: 100}"), "created");
}

}  // namespace
}  // namespace shell::e2e
