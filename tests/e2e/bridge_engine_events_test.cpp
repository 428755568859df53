// Events between the shell and pages in the real engine: names, the order and
// the object listeners see, targeted listeners, close requests and the
// window-created notice.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "tests/e2e/support/bridge_session.hpp"
#include "tests/e2e/support/bridge_test.hpp"
#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {
namespace {

using support::Json;

// Every page keeps what its listeners heard in `heard`; `hear(tag)` makes a
// listener that notes [tag, source window, payload].
const std::string kListeningPage = BridgeSession::page(
    "<script>window.heard = []; window.hear = (tag) => (e) => "
    "heard.push([tag, e.windowLabel, e.payload]);</script>");

// Both origins, the app page and the test server's /webplayer/, serve the same recording page, so
// a test can open windows on either and read them alike. Each test opens windows, registers
// listeners from inside the pages, triggers events, then compares what the pages noted, with the
// order of the notes as part of the check.
class BridgeEvents : public BridgeSessionTest {
 protected:
  void SetUp() override {
    BridgeSessionTest::SetUp();
    // The base SetUp can leave session_ null, and the lines below would dereference it.
    if (!session_) return;
    session_->app_page("/page.html", kListeningPage);
    server_.page("/webplayer/", kListeningPage);
  }

  // Waits until the page of `label` heard `count` events; returns them all.
  Json heard(const std::string& label, std::size_t count) {
    Json all;
    // The wait's own result is dropped: on a timeout the caller gets the last answer, and its
    // comparison shows what did arrive. More than `count` events also end the wait, so extras show
    // up too.
    session_->run_until([&] {
      all = session_->ask(label, "heard");
      return all.size() >= count;
    });
    return all;
  }
};

TEST_F(BridgeEvents, CyrillicNamesListenersInReverseOrderOneEventObject) {
  ASSERT_TRUE(session_->open("loader", "page.html"));
  ASSERT_TRUE(session_->open("main", player_ + "/webplayer/"));
  // Each listener notes e.id at the time of its call as well as e itself, so an id rewritten on a
  // shared object can be told apart later. Awaiting each listen fixes the registration order as
  // first, then second.
  ASSERT_EQ(session_->ask("loader", R"js((async () => {
    window.calls = [];
    for (const tag of ['first', 'second']) {
      await __BRIDGE__.event.listen('плеер:готов', (e) => calls.push({tag, id: e.id, e}));
    }
    return true;
  })())js"),
            true);
  EXPECT_EQ(session_->ask("main", "__BRIDGE__.event.emit('плеер:готов', {track: 'Ёлка'})"),
            nullptr);
  // The page polls for both calls because the loader may hear the event after main's emit has
  // resolved.
  const Json calls = session_->ask("loader", R"js(new Promise((resolve) => {
    const check = () => calls.length < 2 ? setTimeout(check, 10) : resolve({
      order: calls.map((c) => c.tag),
      sameObject: calls[0].e === calls[1].e,
      idsDiffer: calls[0].id !== calls[1].id,
      lastId: calls[1].e.id === calls[1].id,
      event: calls[0].e.event, windowLabel: calls[0].e.windowLabel, payload: calls[0].e.payload,
    });
    check();
  }))js");
  // The listener registered last runs first. Both get one object whose id is set anew for each
  // call: the noted ids differ, while the object ends up holding the id of the listener called
  // last.
  EXPECT_EQ(calls, (Json{{"order", {"second", "first"}},
                         {"sameObject", true},
                         {"idsDiffer", true},
                         {"lastId", true},
                         {"event", "плеер:готов"},
                         {"windowLabel", "main"},
                         {"payload", {{"track", "Ёлка"}}}}));

  const std::string name_text =
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";
  // A space, a dot and an exclamation mark are each refused, in listen as well as emit, while the
  // Cyrillic letters around them pass as alphanumeric.
  for (const char* call : {"__BRIDGE__.event.emit('плеер готов', 1)",
                           "__BRIDGE__.event.listen('плеер.готов', () => 0)",
                           "__BRIDGE__.event.emit('плеер:готов!', 1)"}) {
    EXPECT_EQ(session_->ask("main", call), (Json{{"error", name_text}})) << call;
  }
  session_->settle(200ms);
  EXPECT_EQ(session_->ask("loader", "calls.length"), 2);
}

TEST_F(BridgeEvents, TargetedListenersHearOnlyTheirWindow) {
  ASSERT_TRUE(session_->open("loader", "page.html"));
  ASSERT_TRUE(session_->open("main", player_ + "/webplayer/"));
  // A listener made through a window's handle is called for events whose source is that window,
  // wherever the listener itself runs. All three listeners here live in the loader's page.
  ASSERT_EQ(session_->ask("loader", R"js((async () => {
    const W = __BRIDGE__.window.WebviewWindow;
    await W.getByLabel('main').listen('ping', hear('from main'));
    await W.getByLabel('loader').listen('ping', hear('from loader'));
    await __BRIDGE__.event.listen('ping', hear('any'));
    return true;
  })())js"),
            true);
  ASSERT_EQ(session_->ask("main", "__BRIDGE__.event.listen('ping', hear('any')).then(() => true)"),
            true);

  ASSERT_EQ(session_->ask("main", "__BRIDGE__.event.emit('ping', 1)"), nullptr);
  // ask waits for each emit to resolve before the next starts, so payloads 1, 2 and 3 go out in
  // that order.
  ASSERT_EQ(session_->ask("loader", "__BRIDGE__.event.emit('ping', 2)"), nullptr);
  // Emitted to one window: main does not hear it.
  ASSERT_EQ(session_->ask("main",
                          "__BRIDGE__.window.WebviewWindow.getByLabel('loader')"
                          ".emit('ping', 3)"),
            nullptr);

  // Three events reach the loader, and each one calls the untargeted listener and the one matching
  // its source: 3 x 2 = 6. Reading again after a pause shows that no seventh follows.
  const Json loader = heard("loader", 6);
  session_->settle(200ms);
  EXPECT_EQ(session_->ask("loader", "heard"), loader);
  // "any" leads each pair because it was registered last. Payload 3 was emitted through the
  // loader's handle, but its source is still main, so "from main" hears it and "from loader" does
  // not.
  EXPECT_EQ(loader, (Json{{"any", "main", 1},
                          {"from main", "main", 1},
                          {"any", "loader", 2},
                          {"from loader", "loader", 2},
                          {"any", "main", 3},
                          {"from main", "main", 3}}));
  EXPECT_EQ(session_->ask("main", "heard"), (Json{{"any", "main", 1}, {"any", "loader", 2}}));
}

TEST_F(BridgeEvents, OnlyTheWindowsOwnTargetedListenerKeepsItOpenOnACloseRequest) {
  // The watcher stays open throughout and keeps the record, since a destroyed window could no
  // longer be asked.
  ASSERT_TRUE(session_->open("watcher", "page.html"));
  // keeper prevents the close; closer lets the page API close it; plain has
  // an untargeted listener; bare has none.
  const struct {
    const char* label;
    // An expression that yields a promise, because `.then` is appended to it; hence
    // Promise.resolve() for the window without a listener.
    const char* listen;
    bool stays;
  } windows[] = {
      {"keeper",
       "__BRIDGE__.window.getCurrent().onCloseRequested((e) => { heard.push('asked'); "
       "e.preventDefault(); })",
       true},
      {"closer", "__BRIDGE__.window.getCurrent().onCloseRequested(() => heard.push('asked'))",
       false},
      {"plain", "__BRIDGE__.event.listen('bridge://close-requested', () => heard.push('asked'))",
       false},
      {"bare", "Promise.resolve()", false},
  };
  X11Display display;
  for (const auto& w : windows) {
    const std::string title = std::string("close test ") + w.label;
    ASSERT_TRUE(session_->open(w.label, "page.html", title));
    ASSERT_EQ(session_->ask(w.label, std::string(w.listen) + ".then(() => true)"), true);
    // The watcher must be listening before the close request goes out, or the destroyed event
    // could pass unheard.
    ASSERT_EQ(session_->ask("watcher", "__BRIDGE__.window.WebviewWindow.getByLabel('" +
                                           std::string(w.label) +
                                           "').listen('bridge://destroyed', hear('" + w.label +
                                           "')).then(() => true)"),
              true);
    std::optional<X11Window> found;
    // The request is sent only to a mapped window, and this assertion is also what makes reading
    // found->id below valid.
    ASSERT_TRUE(session_->run_until([&] {
      found = display.find_by_title(title);
      return found && found->mapped;
    }));
    display.request_close(found->id);
  }

  Json destroyed = Json::array();
  ASSERT_TRUE(session_->run_until([&] {
    destroyed = session_->ask("watcher", "heard.map((h) => h[0])");
    return destroyed.size() >= 3;
  })) << destroyed;
  // Three windows are gone by now; the pause gives keeper time to close as well, should its
  // preventDefault not hold.
  session_->settle(300ms);
  // Sorted, because the order in which the windows finish closing is not part of the check.
  EXPECT_EQ(session_->ask("watcher", "heard.map((h) => h[0]).sort()"),
            (Json{"bare", "closer", "plain"}));
  for (const auto& w : windows) {
    EXPECT_EQ(session_->app().window_by_label(w.label).has_value(), w.stays) << w.label;
  }
  EXPECT_EQ(session_->ask("keeper", "heard"), Json{"asked"});
}

TEST_F(BridgeEvents, WindowCreatedReachesTheOtherWindowsButNotTheNewOne) {
  ASSERT_TRUE(session_->open("loader", "page.html"));
  const std::string listen =
      "__BRIDGE__.event.listen('bridge://window-created', hear('created')).then(() => true)";
  ASSERT_EQ(session_->ask("loader", listen), true);
  ASSERT_TRUE(session_->open("main", player_ + "/webplayer/"));
  // main starts listening only once it is open, so third is the first window it can hear of, while
  // the loader has heard of both.
  ASSERT_EQ(session_->ask("main", listen), true);
  ASSERT_TRUE(session_->open("third", "page.html"));

  // The source window is null because no page emitted the notice; the new window's label travels
  // in the payload.
  EXPECT_EQ(heard("loader", 2), (Json{{"created", nullptr, {{"label", "main"}}},
                                      {"created", nullptr, {{"label", "third"}}}}));
  EXPECT_EQ(heard("main", 1), (Json{{"created", nullptr, {{"label", "third"}}}}));
  session_->settle(200ms);
  EXPECT_EQ(session_->ask("main", "heard.length"), 1);
  EXPECT_EQ(session_->ask("third", "heard.length"), 0);
  // Every page's window list follows.
  for (const char* label : {"loader", "main", "third"}) {
    // The list must also grow in pages loaded earlier: the loader was opened before the other two
    // existed, yet names all three in opening order.
    EXPECT_EQ(session_->ask(label, "__BRIDGE_METADATA__.__windows.map((w) => w.label)"),
              (Json{"loader", "main", "third"}))
        << label;
  }
}

}  // namespace
}  // namespace shell::e2e
