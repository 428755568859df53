// Round trips through the script bridge in the engine, against a bare web
// view measured in the same run:
//  - sequential: a page awaits 2,000 cheap calls one after another (median
//    and 99th percentile of one call);
//  - burst: a page posts 10,000 calls without waiting and awaits them all
//    (calls per second; every answer must carry its own call's value).
// The bare baseline is a plain WebKitGTK view whose script message handler
// answers each message by running one script, nothing else. The bridge runs
// in process over the GTK backend with a native command and a module command
// that both echo their value. Run under a display (xvfb-run -a); the only
// argument is the number of rounds (default 5).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "shell/support/json.hpp"
#include "tests/e2e/support/bridge_session.hpp"
#include "tests/e2e/support/main_loop.hpp"
#include "tests/e2e/support/process.hpp"

namespace {

using namespace shell;
using support::Json;

constexpr int kSequential = 2000;
constexpr int kBurst = 10000;
constexpr int kWarmUp = 300;

// The page-side drivers: each takes a call (number -> promise of that
// number) and a count.
constexpr const char* kSequentialDriver = R"js(async (call, n) => {
  for (let i = 0; i < n; i++) {
    const value = await call(i);
    if (value !== i) throw new Error('call ' + i + ' was answered with ' + value);
  }
  return n;
})js";

constexpr const char* kBurstDriver = R"js(async (call, n) => {
  let settled = 0, wrong = 0;
  const start = performance.now();
  const calls = [];
  for (let i = 0; i < n; i++) {
    calls.push(call(i).then((v) => { settled++; if (v !== i) wrong++; }, () => { settled++; wrong++; }));
  }
  const done = await Promise.race([Promise.all(calls).then(() => true),
                                   new Promise((r) => setTimeout(() => r(false), 60000))]);
  return {ms: performance.now() - start, settled, wrong, done};
})js";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bridge_figures: %s\n", what.c_str());
  std::exit(1);
}

// When each call reached the native side. In a sequential run the next call
// is posted as soon as the page has the previous answer, so the time between
// two arrivals is one whole round trip, measured with the native clock (the
// page's clock is coarsened to a millisecond).
struct Arrivals {
  std::vector<std::chrono::steady_clock::time_point> at;
  void note() { at.push_back(std::chrono::steady_clock::now()); }
};

// ---- the baseline: a bare web view ----

constexpr const char* kBarePage = R"html(<!doctype html><meta charset="utf-8"><body><script>
  const pending = new Map();
  let next = 1;
  window.bareCall = (value) => new Promise((resolve) => {
    const id = next++;
    pending.set(id, () => resolve(value));
    webkit.messageHandlers.bare.postMessage(String(id));
  });
  window.bareAnswer = (id) => { const settle = pending.get(id); pending.delete(id); settle(); };
  addEventListener('load', () => webkit.messageHandlers.report.postMessage('{"loaded":true}'));
</script></body>)html";

class BareView {
 public:
  explicit BareView(Arrivals& arrivals) : arrivals_(arrivals) {
    content_ = webkit_user_content_manager_new();
    g_signal_connect(content_, "script-message-received::bare", G_CALLBACK(on_call), this);
    g_signal_connect(content_, "script-message-received::report", G_CALLBACK(on_report), this);
    webkit_user_content_manager_register_script_message_handler(content_, "bare");
    webkit_user_content_manager_register_script_message_handler(content_, "report");
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content_));
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 320, 240);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    webkit_web_view_load_html(view_, kBarePage, "http://localhost/");
    wait([&] { return !reports_.empty(); });
  }
  ~BareView() {
    gtk_widget_destroy(window_);
    g_object_unref(content_);
  }

  Json ask(const std::string& expression) {
    const std::size_t before = reports_.size();
    const std::string script =
        "(async () => { const report = (r) => webkit.messageHandlers.report.postMessage("
        "JSON.stringify(r)); try { report({value: await (" +
        expression + ")}); } catch (e) { report({error: String(e)}); } })()";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
    wait([&] { return reports_.size() > before; });
    const Json& report = reports_.back();
    return report.contains("value") ? report["value"] : report;
  }

 private:
  // A page that never answers ends the run rather than hanging it. The loop
  // blocks until it has work, as the shell's does.
  template <class Condition>
  static void wait(Condition condition) {
    if (!e2e::run_blocking_until(condition, std::chrono::minutes(2))) {
      fail("the bare page did not answer");
    }
  }

  static std::string text_of(WebKitJavascriptResult* result) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::string out = text;
    g_free(text);
    return out;
  }

  // The whole of the baseline's native side: answer by running a script.
  static void on_call(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    auto* bare = static_cast<BareView*>(self);
    bare->arrivals_.note();
    const std::string script = "bareAnswer(" + text_of(result) + ")";
    webkit_web_view_evaluate_javascript(bare->view_, script.c_str(), gssize(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  static void on_report(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
    static_cast<BareView*>(self)->reports_.push_back(Json::parse(text_of(result)));
  }

  Arrivals& arrivals_;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  std::vector<Json> reports_;
};

// ---- the bridge side: echoing commands ----

class EchoCommands final : public bridge::NativeCommands {
 public:
  explicit EchoCommands(Arrivals& arrivals) : arrivals_(arrivals) {}
  void call(const std::string& command, const Json& args, const runtime::WindowRecord&,
            const bridge::Resolver& resolver) override {
    arrivals_.note();
    if (command != "ping") return resolver.reject("command " + command + " not found");
    resolver.resolve(args.value("value", Json()));
  }

 private:
  Arrivals& arrivals_;
};

class EchoModule final : public bridge::Module {
 public:
  explicit EchoModule(Arrivals& arrivals) : arrivals_(arrivals) {}
  std::string_view name() const override { return "Echo"; }
  // On the main thread, as the message arrives; the task runs on the pool.
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord&) override {
    arrivals_.note();
    const support::JsonInput value = message.member("value");
    if (value.missing()) return value.missing_field();
    return bridge::ModuleTask(
        [value = value.json()](const bridge::Resolver& resolver) { resolver.resolve(value); });
  }

 private:
  Arrivals& arrivals_;
};

// ---- figures ----

struct Sequential {
  double median = 0;
  double p99 = 0;
};

double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, std::size_t(q * double(values.size())));
  return values[at];
}

double median(std::vector<double> values) {
  return quantile(std::move(values), 0.5);
}

template <class Ask>
Sequential sequential(Ask&& ask, Arrivals& arrivals, const std::string& call) {
  auto run = [&](int calls) {
    arrivals.at.clear();
    const Json done = ask("(" + std::string(kSequentialDriver) + ")(" + call + ", " +
                          std::to_string(calls) + ")");
    if (done != calls || arrivals.at.size() != std::size_t(calls)) {
      fail("sequential run of " + call + " failed: " + done.dump());
    }
  };
  run(kWarmUp);
  run(kSequential + 1);
  std::vector<double> ms;
  for (std::size_t i = 1; i < arrivals.at.size(); ++i) {
    ms.push_back(
        std::chrono::duration<double, std::milli>(arrivals.at[i] - arrivals.at[i - 1]).count());
  }
  return {quantile(ms, 0.5), quantile(ms, 0.99)};
}

// Calls per second.
template <class Ask>
double burst(Ask&& ask, const std::string& call) {
  const Json outcome =
      ask("(" + std::string(kBurstDriver) + ")(" + call + ", " + std::to_string(kBurst) + ")");
  if (!outcome.is_object() || !outcome.value("done", false) ||
      outcome.value("settled", 0) != kBurst || outcome.value("wrong", -1) != 0) {
    fail("burst of " + call + " lost or misrouted answers: " + outcome.dump());
  }
  return kBurst / (outcome["ms"].get<double>() / 1000.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  e2e::TempDir data_home;
  setenv("XDG_DATA_HOME", data_home.path().c_str(), 1);

  auto started = e2e::BridgeSession::start({"http://localhost:1", "localhost"});
  if (!started) fail(started.error());
  std::unique_ptr<e2e::BridgeSession> session = std::move(*started);
  Arrivals arrivals;
  EchoCommands commands(arrivals);
  session->bridge().set_native_commands(commands);
  session->bridge().add_module(std::make_unique<EchoModule>(arrivals));
  session->app_page("/bench.html", e2e::BridgeSession::page(""));
  if (!session->open("bench", "bench.html")) fail("the bridge's page did not load");
  BareView bare(arrivals);

  auto ask_bare = [&](const std::string& expression) { return bare.ask(expression); };
  auto ask_bridge = [&](const std::string& expression) {
    return session->ask("bench", expression, std::chrono::minutes(2));
  };
  const std::string bare_call = "bareCall";
  const std::string native_call = "(i) => __BRIDGE__.invoke('ping', {value: i})";
  const std::string module_call =
      "(i) => __BRIDGE__.invoke('bridge', {__bridgeModule: 'Echo', message: {cmd: 'ping', "
      "value: i}})";

  struct Row {
    std::vector<double> median, p99, rate;
  } rows[3];
  const char* names[3] = {"bare web view", "native command", "module command"};
  std::vector<double> native_median_ratio, native_p99_ratio, module_median_ratio, module_p99_ratio,
      native_rate_ratio, module_rate_ratio;
  for (int round = 0; round < rounds; ++round) {
    const Sequential s[3] = {sequential(ask_bare, arrivals, bare_call),
                             sequential(ask_bridge, arrivals, native_call),
                             sequential(ask_bridge, arrivals, module_call)};
    const double r[3] = {burst(ask_bare, bare_call), burst(ask_bridge, native_call),
                         burst(ask_bridge, module_call)};
    for (int i = 0; i < 3; ++i) {
      rows[i].median.push_back(s[i].median);
      rows[i].p99.push_back(s[i].p99);
      rows[i].rate.push_back(r[i]);
    }
    native_median_ratio.push_back(s[1].median / s[0].median);
    native_p99_ratio.push_back(s[1].p99 / s[0].p99);
    module_median_ratio.push_back(s[2].median / s[0].median);
    module_p99_ratio.push_back(s[2].p99 / s[0].p99);
    native_rate_ratio.push_back(r[1] / r[0]);
    module_rate_ratio.push_back(r[2] / r[0]);
    std::printf(
        "round %d: median %.3f / %.3f / %.3f ms, p99 %.3f / %.3f / %.3f ms, "
        "burst %.0f / %.0f / %.0f calls/s (bare / native / module)\n",
        round + 1, s[0].median, s[1].median, s[2].median, s[0].p99, s[1].p99, s[2].p99, r[0], r[1],
        r[2]);
  }

  std::printf("\nmedians of %d rounds (%d sequential calls, bursts of %d):\n", rounds, kSequential,
              kBurst);
  std::printf("  %-16s %12s %12s %16s\n", "", "median ms", "p99 ms", "burst calls/s");
  for (int i = 0; i < 3; ++i) {
    std::printf("  %-16s %12.3f %12.3f %16.0f\n", names[i], median(rows[i].median),
                median(rows[i].p99), median(rows[i].rate));
  }
  std::printf("ratios to the bare web view (median of the rounds' ratios):\n");
  std::printf("  native command: median x%.2f, p99 x%.2f, burst rate x%.2f\n",
              median(native_median_ratio), median(native_p99_ratio), median(native_rate_ratio));
  std::printf("  module command: median x%.2f, p99 x%.2f, burst rate x%.2f\n",
              median(module_median_ratio), median(module_p99_ratio), median(module_rate_ratio));
  return 0;
}
