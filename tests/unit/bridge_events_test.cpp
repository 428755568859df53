/*
 * Drives the Event module through fake windows: pages send listen, unlisten and emit calls, the
 * tests raise window events on the host's delegate, and the scripts sent to each page show what
 * was delivered. Taking a window's scripts empties its record, so tests take them before the step
 * they measure. Reading an answer leaves the scripts in place. Calls in one test use distinct
 * callback numbers so that each answer can be told apart.
 */
#include <gtest/gtest.h>

#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

using Events = BridgeFixture;

// Ends each script with a newline, so a search cannot match text that runs from one script into
// the next.
std::string joined(const std::vector<std::string>& scripts) {
  std::string all;
  for (const auto& s : scripts) all += s + "\n";
  return all;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Builds the arguments of a module call. The fields follow a comma, so they must hold at least one
// key: "unlisten" with "eventId":5 gives a message of {"cmd":"unlisten","eventId":5}.
std::string event_call(const char* cmd, const std::string& fields) {
  return R"({"__bridgeModule":"Event","message":{"cmd":")" + std::string(cmd) + "\"," + fields +
         "}}";
}

TEST_F(Events, ListenRunsTheListenScriptThenAnswersTheNumber) {
  auto loader = open("loader");
  call(loader, "bridge", event_call("listen", R"("event":"событие","handler":77)"));
  auto id = resolved(loader);
  ASSERT_TRUE(id && id->is_number_unsigned());
  auto scripts = joined(host_.take_scripts(loader));
  // The record is in place before the answer: the listen script comes first.
  auto listen_at = scripts.find("_77");
  // The answer is found by the callback number 10 that the call used, while "_77" above comes from
  // the handler number.
  auto answer_at = scripts.find("window['_10']");
  ASSERT_NE(listen_at, std::string::npos);
  EXPECT_LT(listen_at, answer_at);
  EXPECT_NE(scripts.find("событие"), std::string::npos);
}

TEST_F(Events, EmitReachesEveryWindowOrTheTargetOnly) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  call(main, "bridge", event_call("emit", R"("event":"TivloPlayerInitialized","payload":true)"));
  EXPECT_EQ(resolved(main), support::Json(nullptr));
  // Neither page has listened, yet both get the script, the sender included. The windowLabel in it
  // names the sender, main, in both windows.
  for (auto id : {loader, main}) {
    auto scripts = joined(host_.take_scripts(id));
    EXPECT_NE(
        scripts.find(R"({event: "TivloPlayerInitialized", windowLabel: "main", payload: true})"),
        std::string::npos)
        << scripts;
  }
  call(main, "bridge", event_call("emit", R"("event":"x","windowLabel":"loader")"), 20);
  EXPECT_TRUE(resolved(main, 20));
  // The loop above already emptied both windows' scripts, so these counts cover only the targeted
  // emit.
  EXPECT_EQ(count(joined(host_.take_scripts(loader)), "event: \"x\""), 1);
  EXPECT_EQ(count(joined(host_.take_scripts(main)), "event: \"x\""), 0);
  // A label without a window: nothing delivered, still null.
  call(main, "bridge", event_call("emit", R"("event":"x","windowLabel":"gone")"), 30);
  EXPECT_EQ(resolved(main, 30), support::Json(nullptr));
}

// Unlike a page's emit, these window events reach a page only if it holds a matching listener.
TEST_F(Events, WindowEventsFollowTheListenerTables) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  // loader listens to main's resizes (targeted) and to any focus change.
  call(loader, "bridge",
       event_call("listen", R"("event":"bridge://resize","windowLabel":"main","handler":1)"), 40);
  call(loader, "bridge", event_call("listen", R"("event":"bridge://focus","handler":2)"), 42);
  ASSERT_TRUE(resolved(loader, 40));
  ASSERT_TRUE(resolved(loader, 42));
  // Drops the listen scripts, which carry the event names and would raise the counts below.
  host_.take_scripts(loader);

  auto* delegate = host_.delegate();
  delegate->on_window_event(main, runtime::event::Resized{{1200, 900}});
  // The loader's own resize must not arrive, since its listener is bound to main. That keeps the
  // resize count at 1.
  delegate->on_window_event(loader, runtime::event::Resized{{300, 300}});
  delegate->on_window_event(main, runtime::event::Focused{true});
  auto scripts = joined(host_.take_scripts(loader));
  EXPECT_EQ(count(scripts, "bridge://resize"), 1);
  EXPECT_NE(scripts.find(R"(windowLabel: "main", payload: {"width":1200,"height":900})"),
            std::string::npos)
      << scripts;
  EXPECT_EQ(count(scripts, "bridge://focus"), 1);
  EXPECT_TRUE(host_.take_scripts(main).empty());  // main's page listens to nothing
}

// The delegate returns true when the window may close and false when its page has taken over the
// decision. Only a listener that is both registered by the window's page and targeted at that same
// window gives false.
TEST_F(Events, OnlyTheWindowsOwnTargetedListenerKeepsItOpen) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  auto* delegate = host_.delegate();

  // Untargeted, or targeted from another window: the close goes ahead.
  call(loader, "bridge", event_call("listen", R"("event":"bridge://close-requested","handler":1)"),
       50);
  call(main, "bridge",
       event_call("listen",
                  R"("event":"bridge://close-requested","windowLabel":"loader","handler":1)"),
       52);
  ASSERT_TRUE(resolved(loader, 50));
  ASSERT_TRUE(resolved(main, 52));
  EXPECT_TRUE(delegate->on_close_requested(loader));

  call(loader, "bridge",
       event_call("listen",
                  R"("event":"bridge://close-requested","windowLabel":"loader","handler":3)"),
       54);
  // The number that answers a listen is the eventId that unlisten needs further down.
  auto id = resolved(loader, 54);
  ASSERT_TRUE(id);
  host_.take_scripts(loader);
  // Both earlier listeners are still registered, so the new one alone turns the result to false.
  EXPECT_FALSE(delegate->on_close_requested(loader));
  // The event still goes out, so the page can decide.
  EXPECT_EQ(count(joined(host_.take_scripts(loader)), "bridge://close-requested"), 1);

  // Unlistening hands the decision back.
  call(loader, "bridge",
       event_call("unlisten", R"("event":"bridge://close-requested","eventId":)" +
                                  std::to_string(id->get<std::uint32_t>())),
       56);
  EXPECT_EQ(resolved(loader, 56), support::Json(nullptr));
  EXPECT_TRUE(delegate->on_close_requested(loader));
}

// A page that is replaced (or whose web process died) takes its listeners
// along: the close decision returns to the shell and events stop going to
// that window, while other windows' listeners stay.
TEST_F(Events, AnEndedDocumentsListenersAreGone) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  auto* delegate = host_.delegate();
  call(main, "bridge",
       event_call("listen",
                  R"("event":"bridge://close-requested","windowLabel":"main","handler":1)"),
       70);
  call(main, "bridge", event_call("listen", R"("event":"bridge://focus","handler":2)"), 72);
  call(loader, "bridge", event_call("listen", R"("event":"bridge://focus","handler":3)"), 74);
  ASSERT_TRUE(resolved(main, 70));
  ASSERT_TRUE(resolved(main, 72));
  ASSERT_TRUE(resolved(loader, 74));
  // Confirms that main's listener holds the window open, so that the true after the document ends
  // shows a real change.
  EXPECT_FALSE(delegate->on_close_requested(main));

  delegate->on_window_event(main, runtime::event::DocumentEnded{});
  // Clears both windows so that the focus counts below see only the event raised after the
  // document ended.
  host_.take_scripts(main);
  host_.take_scripts(loader);
  EXPECT_TRUE(delegate->on_close_requested(main));
  delegate->on_window_event(main, runtime::event::Focused{true});
  EXPECT_EQ(count(joined(host_.take_scripts(main)), "bridge://focus"), 0);
  EXPECT_EQ(count(joined(host_.take_scripts(loader)), "bridge://focus"), 1);

  // A listen the old document sent just before it ended reaches the main
  // thread after the end: it is refused, not given to the new page.
  call(main, "bridge",
       event_call("listen",
                  R"("event":"bridge://close-requested","windowLabel":"main","handler":4)"),
       76);
  // The end must come before the pending listen is handled. Waiting for the answer first would
  // register the listener for the old document and test something else.
  delegate->on_window_event(main, runtime::event::DocumentEnded{});
  EXPECT_EQ(rejected(main, 76), "the page that asked to listen has gone");
  EXPECT_TRUE(delegate->on_close_requested(main));
  EXPECT_EQ(count(joined(host_.take_scripts(main)), "bridge://close-requested"), 0);
}

TEST_F(Events, CreatedAndDestroyedWindowsUpdateEveryPage) {
  auto loader = open("loader");
  // The listener names a label that has no window yet. It is matched by label later, when main is
  // created and then destroyed.
  call(loader, "bridge",
       event_call("listen", R"("event":"bridge://destroyed","windowLabel":"main","handler":1)"),
       60);
  ASSERT_TRUE(resolved(loader, 60));
  host_.take_scripts(loader);

  runtime::WindowOptions options;
  options.label = "main";
  options.url = "https://player.example/webplayer/";
  auto main = bridge_->create_window(options);
  ASSERT_TRUE(main);
  // Taking the scripts here also empties the loader's record, so the "__windows" found after the
  // destruction must come from a second update.
  auto loader_scripts = joined(host_.take_scripts(loader));
  auto main_scripts = joined(host_.take_scripts(*main));
  EXPECT_NE(loader_scripts.find(R"({"label":"main"})"), std::string::npos) << loader_scripts;
  // The loader listened only for the destroyed event, so this notice arrives without a listener.
  EXPECT_NE(loader_scripts.find("bridge://window-created"), std::string::npos);
  EXPECT_EQ(main_scripts.find("bridge://window-created"), std::string::npos);  // not to itself
  // The new page is not told of its own creation but still receives the window list.
  EXPECT_NE(main_scripts.find("__windows"), std::string::npos);

  host_.destroy_window(*main);
  loader_scripts = joined(host_.take_scripts(loader));
  EXPECT_NE(loader_scripts.find("bridge://destroyed"), std::string::npos);
  EXPECT_NE(loader_scripts.find("__windows"), std::string::npos);
  EXPECT_FALSE(host_.quit_status.has_value());  // loader is still open
}

}  // namespace
}  // namespace shell::testing
