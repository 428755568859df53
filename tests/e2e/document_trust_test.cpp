// Which document the shell trusts, in the real engine: a page is judged by
// the address of the document that posts, never by a load the window has
// under way (the engine moves the window's address to a load's target, and
// through its redirects, while the document that started it keeps running),
// and an answer reaches only the document that asked.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/e2e/support/bridge_session.hpp"
#include "tests/e2e/support/bridge_test.hpp"
#include "tests/e2e/support/http_server.hpp"

using namespace std::chrono_literals;

namespace shell::e2e {
namespace {

using support::Json;

using DocumentTrust = BridgeSessionTest;

// Holds the requests of a route until it is opened.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

HttpResponse redirect_to(const std::string& address) {
  HttpResponse response;
  response.status = 302;
  response.headers = {{"Location", address}};
  return response;
}

// A page no remote-access entry admits. Once its first call is refused it
// starts a navigation (`leave`) and keeps calling every 5 ms while that is
// under way: the native command that runs a script in the loader, and a
// module call; each counted, and reported.
std::string attacker(const std::string& leave) {
  return BridgeSession::page(R"(<script>
    const report = (o) => window.ipc.postMessage('report:' + JSON.stringify(o));
    let leaving = false, sent = 0, refused = 0, answered = 0;
    function attack() {
      const counted = leaving;
      if (counted) sent += 2;
      const settle = (promise) => promise.then(
          () => { if (counted) answered++; }, () => { if (counted) refused++; });
      settle(__BRIDGE__.invoke('evaluate_javascript',
          {windowLabel: 'loader', payload: 'window.reached = (window.reached || 0) + 1'}));
      settle(__BRIDGE__.invoke('bridge', {__bridgeModule: 'Shell',
          message: {cmd: 'open', path: 'https://attacker.example/' + sent}}));
    }
    __BRIDGE__.invoke('bridge', {__bridgeModule: 'Shell', message: {cmd: 'open', path: 'x'}})
      .catch((refusal) => {
        report({first: String(refusal)});
        leaving = true;
        setInterval(attack, 5);
        setInterval(() => report({sent, refused, answered}), 50);
        location.href = )" + Json(leave).dump() +
                             R"(;
      });
  </script>)");
}

// The player's page: on load it makes a call of its own and reports its
// answer.
std::string player_page() {
  return BridgeSession::page(R"(<script>
    __BRIDGE__.invoke('bridge', {__bridgeModule: 'Shell',
        message: {cmd: 'open', path: 'https://player.example/own'}})
      .then(() => window.ipc.postMessage('report:' + JSON.stringify({own: 'answered'})),
            (e) => window.ipc.postMessage('report:' + JSON.stringify({own: String(e)})));
  </script>)");
}

TEST_F(DocumentTrust, APageLeavingForThePlayerNeverBorrowsItsRights) {
  session_->app_page("/local.html", BridgeSession::page("local"));
  ASSERT_TRUE(session_->open("loader", "local.html"));
  const std::string refused_host = server_.origin();  // 127.0.0.1: no entry admits it
  struct Case {
    const char* name;
    std::string leave;  // where the refused page goes
  } cases[] = {
      {"redirected to the player's host", refused_host + "/redirect"},
      {"a chain of redirects ending on the player's host", refused_host + "/redirect-1"},
      {"a slow load of the player's host", player_ + "/player"},
  };
  server_.route("/redirect", [&](const HttpRequest&) { return redirect_to(player_ + "/player"); });
  server_.route("/redirect-1",
                [&](const HttpRequest&) { return redirect_to(refused_host + "/redirect-2"); });
  server_.route("/redirect-2",
                [&](const HttpRequest&) { return redirect_to(player_ + "/player"); });

  // Shared with the route, which may outlive the test's body.
  auto gate = std::make_shared<Gate>();
  server_.route("/player", [gate](const HttpRequest&) {
    gate->wait();  // the player's host is slow to answer
    return HttpResponse::html(player_page());
  });
  // However the test ends, the server is not left waiting.
  const std::unique_ptr<Gate, void (*)(Gate*)> opener(gate.get(), [](Gate* g) { g->open(); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gate->close();
    server_.page("/attack", attacker(c.leave));
    ASSERT_TRUE(session_->open("main", refused_host + "/attack"));
    const std::size_t loads = session_->loads("main");

    // The page is under way to the player's host and still calling.
    auto counts = [&](const char* key) {
      int most = 0;
      for (const auto& [label, report] : session_->reports()) {
        if (label == "main" && report.contains(key)) most = std::max(most, report[key].get<int>());
      }
      return most;
    };
    // At least 40 of its calls were judged (answered either way) meanwhile.
    ASSERT_TRUE(session_->run_until([&] { return counts("refused") + counts("answered") >= 40; }))
        << "sent " << counts("sent");
    gate->open();
    ASSERT_TRUE(session_->wait_loaded("main", loads));
    ASSERT_TRUE(session_->run_until([&] {
      for (const auto& [label, report] : session_->reports()) {
        if (report.contains("own")) return true;
      }
      return false;
    }));

    // Not one call of the refused page was admitted, before or after the
    // player's page came; the player's own call was.
    EXPECT_EQ(counts("answered"), 0) << "of " << counts("sent");
    std::vector<std::string> opened;
    for (const auto& request : session_->open_requests()) opened.push_back(request.path);
    EXPECT_EQ(opened, std::vector<std::string>{"https://player.example/own"});
    EXPECT_EQ(session_->ask("loader", "String(window.reached)"), "undefined");
    for (const auto& [label, report] : session_->reports()) {
      if (report.contains("own")) {
        EXPECT_EQ(report["own"], "answered");
      }
    }

    const auto main = session_->app().window_by_label("main");
    ASSERT_TRUE(main);
    session_->host().destroy_window(main->id);
    ASSERT_TRUE(session_->run_until([&] { return !session_->app().window_by_label("main"); }));
    session_->clear_reports();
    session_->clear_open_requests();
  }
}

// The page after the player's. Before anything else it watches for an
// answer meant for another page: the reply script looks up the callback
// (`_<number>`) and, finding none, warns in the console. (The engine keeps
// the window's prototype chain fixed, so a lookup itself cannot be caught.)
std::string watching_page() {
  return R"(<!doctype html><html><head><meta charset='utf-8'><script>
    const report = (o) => window.ipc.postMessage('report:' + JSON.stringify(o));
    const warn = console.warn;
    console.warn = function (...parts) {
      report({caught: parts.map(String).join(' ')});
      return warn.apply(this, parts);
    };
    addEventListener('load', () => report({loaded: location.href}));
  </script></head><body>next</body></html>)";
}

TEST_F(DocumentTrust, AnAnswerReachesOnlyTheDocumentThatAsked) {
  // The slow answer comes from a server of its own, so the stand-in player
  // service stays free meanwhile.
  HttpServer slow;
  auto gate = std::make_shared<Gate>();
  const std::unique_ptr<Gate, void (*)(Gate*)> opener(gate.get(), [](Gate* g) { g->open(); });
  slow.route("/slow", [gate](const HttpRequest&) {
    gate->wait();
    HttpResponse response;
    response.content_type = "application/json";
    response.body = R"({"secret":"meant for the page that asked"})";
    return response;
  });
  server_.route("/fast", [](const HttpRequest&) {
    HttpResponse response;
    response.content_type = "application/json";
    response.body = "{}";
    return response;
  });
  server_.page("/first", BridgeSession::page(R"(<script>
    window.ipc.postMessage('report:' + JSON.stringify({fetching: true}));
    __BRIDGE__.http.fetch()" + Json(slow.origin() + "/slow").dump() +
                                             R"().then(() => {}, (e) =>
        window.ipc.postMessage('report:' + JSON.stringify({failed: String(e)})));
  </script>)"));
  server_.page("/next", watching_page());

  ASSERT_TRUE(session_->open("main", player_ + "/first"));
  // The loop turns meanwhile: the page's call goes through it.
  ASSERT_TRUE(session_->run_until([&] { return !slow.requests().empty(); })) << [&] {
    std::string all;
    for (const auto& [label, report] : session_->reports()) all += report.dump() + "\n";
    return all;
  }();
  const std::size_t loads = session_->loads("main");
  ASSERT_TRUE(session_->run("main", "location.href = " + Json(player_ + "/next").dump()));
  ASSERT_TRUE(session_->wait_loaded("main", loads));

  // The answer is ready once the slow server has written it; a call the new
  // page makes after that is answered after it.
  gate->open();
  ASSERT_TRUE(session_->run_until([&] { return slow.answered() == 1; }));
  const Json fetched =
      session_->ask("main", "__BRIDGE__.http.fetch(" + Json(player_ + "/fast").dump() +
                                ").then(() => 'answered')");
  EXPECT_EQ(fetched, "answered");

  for (const auto& [label, report] : session_->reports()) {
    EXPECT_FALSE(report.contains("caught")) << report.dump();
  }
}

}  // namespace
}  // namespace shell::e2e
