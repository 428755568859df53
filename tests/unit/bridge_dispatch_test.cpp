#include <gtest/gtest.h>

#include <condition_variable>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "shell/bridge/resolver.hpp"
#include "tests/support/bridge_fixture.hpp"

namespace shell::testing {
namespace {

class Dispatch : public BridgeFixture {
 protected:
  // Posts `fields` (an object's text) as the message's arguments just as
  // they are written, so keys they repeat stay repeated.
  void call_text(runtime::WindowId window, const std::string& cmd, const std::string& fields,
                 std::uint32_t callback = 10) {
    const std::string rest = fields.substr(fields.find('{') + 1);
    const bool empty = rest.find_first_not_of(" }") == std::string::npos;
    post(window,
         "{\"cmd\":" + support::Json(cmd).dump() + ",\"callback\":" + std::to_string(callback) +
             ",\"error\":" + std::to_string(callback + 1) + ",\"__BRIDGE_INVOKE_KEY__\":\"" +
             kTestInvokeKey + "\"" + (empty ? "}" : "," + rest));
  }
};

// Everything the window's page was sent, as one text.
std::string sent(FakeHost& host, runtime::WindowId id) {
  std::string all;
  for (const auto& s : host.take_scripts(id)) all += s + "\n";
  return all;
}

TEST_F(Dispatch, UndecodableMessagesShowAJsonErrorInThePage) {
  auto loader = open("loader");
  struct Case {
    const char* text;
    const char* names;
  } cases[] = {
      {R"({"cmd":"x","error":1,"__BRIDGE_INVOKE_KEY__":"k"})", "missing field `callback`"},
      {R"({"cmd":"x","callback":"1","error":2})", R"(invalid type: string \"1\", expected u32)"},
      {R"({"cmd":"x","cmd":"y","callback":1,"error":2})", "duplicate field `cmd`"},
      {R"({"cmd":"x",)", "EOF while parsing"},
      {R"([1,2)", "EOF while parsing"},
  };
  for (const auto& c : cases) {
    post(loader, c.text);
    host_.drain();
    auto scripts = sent(host_, loader);
    EXPECT_NE(scripts.find("console.error(\"JSON error: "), std::string::npos) << c.text;
    EXPECT_NE(scripts.find(c.names), std::string::npos) << c.text << " -> " << scripts;
    EXPECT_NE(scripts.find(" at line 1 column "), std::string::npos) << scripts;
  }
}

TEST_F(Dispatch, MessagesWithoutTheRightKeyAreDroppedWithOneLine) {
  auto loader = open("loader");
  std::ostringstream captured;
  auto* old = std::cerr.rdbuf(captured.rdbuf());
  post(loader, R"({"cmd":"exit_application","callback":1,"error":2})");
  post(loader, R"({"cmd":"exit_application","callback":1,"error":2,)"
               R"("__BRIDGE_INVOKE_KEY__":"0123456789abcdefghiJ"})");
  host_.drain();
  std::cerr.rdbuf(old);

  EXPECT_TRUE(host_.take_scripts(loader).empty());  // no answer, no console output
  EXPECT_FALSE(host_.exit_status.has_value());
  const std::string lines = captured.str();
  EXPECT_NE(lines.find("received ipc message without a __BRIDGE_INVOKE_KEY__\n"),
            std::string::npos);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
  EXPECT_EQ(lines.find(kTestInvokeKey), std::string::npos);  // never shows the key
}

TEST_F(Dispatch, RemotePagesAreAdmittedOnlyWhereTheEntrySaysSo) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  call(main, "evaluate_javascript", R"({"windowLabel":"loader","payload":"1"})");
  EXPECT_EQ(resolved(main), support::Json(nullptr));

  // The player's page in another window is refused, naming the window.
  host_.set_url(loader, "https://player.example/webplayer/");
  call(loader, "evaluate_javascript", R"({"windowLabel":"main","payload":"1"})");
  auto refusal = rejected(loader);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->rfind("Scope not defined for window `loader`. See ", 0), 0u) << *refusal;

  // Another host in main is refused with the whole address.
  host_.set_url(main, "https://sub.player.example/x?y");
  call(main, "evaluate_javascript", R"({"windowLabel":"main","payload":"1"})", 20);
  refusal = rejected(main, 20);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->rfind("Scope not defined for URL `https://sub.player.example/x?y`.", 0), 0u);
}

TEST_F(Dispatch, PageLoadedNoticeIsNeverAnsweredNorRefused) {
  auto other = open("other", "https://elsewhere.example/");
  call(other, "__initialized", R"({"url":"https://elsewhere.example/"})");
  host_.drain();
  EXPECT_TRUE(host_.take_scripts(other).empty());
  call(other, "evaluate_javascript", R"({"windowLabel":"other","payload":"1"})");
  ASSERT_TRUE(rejected(other));
}

TEST_F(Dispatch, ModulesPluginsAndCommandsAreRouted) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  struct Case {
    runtime::WindowId window;
    const char* cmd;
    const char* fields;
    const char* text;
  } cases[] = {
      {loader, "bridge", R"({"__bridgeModule":"Dialog","message":{"cmd":"messageDialog"}})",
       "The `Dialog` module is not enabled. You must enable one of its APIs in the allowlist."},
      {loader, "plugin:foo|bar", "{}", "plugin foo not found"},
      {main, "plugin:foo|bar", "{}", "Not allowed by the scope"},
      {loader, "Exit_application", "{}", "command Exit_application not found"},
      {loader, "evaluate_javascript", R"({"windowLabel":"loader"})",
       "invalid args `payload` for command `evaluate_javascript`: command evaluate_javascript "
       "missing required key payload"},
      {loader, "evaluate_javascript", R"({"windowLabel":5,"payload":1})",
       "invalid args `windowLabel` for command `evaluate_javascript`: invalid type: integer `5`, "
       "expected a string"},
      {loader, "evaluate_javascript", R"({"windowLabel":"Main","payload":""})",
       "no window labeled \"Main\" found"},
      {loader, "exit_application", R"({"exitCode":"3"})",
       "invalid args `exitCode` for command `exit_application`: invalid type: string \"3\", "
       "expected i32"},
      {loader, "bridge",
       R"({"__bridgeModule":"Event","message":{"cmd":"listen","event":"a b",)"
       R"("handler":1}})",
       "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
      {loader, "bridge", R"({"__bridgeModule":"Event","message":{"cmd":"nope"}})",
       "unknown variant `nope`, expected one of `listen`, `unlisten`, `emit`"},
      // A key given twice is refused wherever a decoder declares it: the
      // module call's own fields, and the fields of the module's command.
      {loader, "bridge",
       R"({"__bridgeModule":"Event","message":{"cmd":"emit","event":"a"},)"
       R"("message":{"cmd":"emit","event":"b"}})",
       "duplicate field `message`"},
      {loader, "bridge",
       R"({"__bridgeModule":"Event","message":{"cmd":"emit","event":"a","event":"b"}})",
       "duplicate field `event`"},
      {loader, "bridge",
       R"({"__bridgeModule":"Event","message":{"cmd":"nope","event":"a","cmd":"emit"}})",
       "duplicate field `cmd`"},
      {loader, "bridge",
       R"({"__bridgeModule":"Window","message":{"cmd":"manage","data":)"
       R"({"label":"loader","cmd":{"type":"show"},"label":"main"}}})",
       "duplicate field `label`"},
  };
  std::uint32_t callback = 100;
  for (const auto& c : cases) {
    call_text(c.window, c.cmd, c.fields, callback);
    auto text = rejected(c.window, callback);
    ASSERT_TRUE(text) << c.cmd << " " << c.fields;
    EXPECT_EQ(*text, c.text);
    callback += 2;
  }
}

TEST_F(Dispatch, RepeatsOfKeysNoDecoderDeclaresKeepTheLastValue) {
  auto loader = open("loader");
  call_text(loader, "bridge",
            R"({"__bridgeModule":"Event","extra":1,"extra":2,"message":{"cmd":"emit",)"
            R"("event":"a","payload":{"x":1,"x":2}}})",
            10);
  EXPECT_EQ(resolved(loader), support::Json(nullptr));
  call_text(loader, "evaluate_javascript",
            R"j({"windowLabel":"loader","payload":"first()","payload":"second()"})j", 20);
  EXPECT_EQ(resolved(loader, 20), support::Json(nullptr));
  auto scripts = host_.take_scripts(loader);
  EXPECT_NE(std::find(scripts.begin(), scripts.end(), "second()"), scripts.end());
}

TEST_F(Dispatch, EvaluateJavascriptHandsTheScriptOverInOrder) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  call(loader, "evaluate_javascript", R"j({"windowLabel":"main","payload":"first()"})j", 1);
  call(loader, "evaluate_javascript", R"j({"windowLabel":"main","payload":"second()"})j", 3);
  host_.drain();
  EXPECT_EQ(host_.take_scripts(main), (std::vector<std::string>{"first()", "second()"}));
  EXPECT_EQ(resolved(loader, 1), support::Json(nullptr));
}

TEST_F(Dispatch, ExitApplicationEndsWithTheGivenStatus) {
  auto loader = open("loader");
  for (auto [fields, status] : {std::pair{"{}", 0},
                                {R"({"exitCode":null})", 0},
                                {R"({"exitCode":3})", 3},
                                {R"({"exitCode":-2})", -2}}) {
    host_.exit_status.reset();
    EXPECT_THROW(call(loader, "exit_application", fields), FakeHost::ExitCalled);
    EXPECT_EQ(host_.exit_status, status) << fields;
  }
}

TEST_F(Dispatch, AnswersToAClosedWindowAreDropped) {
  auto loader = open("loader");
  auto main = open("main", "https://player.example/webplayer/");
  call(main, "evaluate_javascript", R"({"windowLabel":"loader","payload":"1"})");
  host_.destroy_window(main);
  host_.drain();
  EXPECT_EQ(host_.window(main), nullptr);
  EXPECT_TRUE(app_.window_by_label("loader").has_value());
  (void)loader;
}

// Records what is run in windows, from any thread.
class RecordingSink final : public bridge::PageSink {
 public:
  void run_in_document(runtime::WindowId window, runtime::DocumentId, std::string script) override {
    std::lock_guard lock(mutex_);
    scripts_.emplace_back(window, std::move(script));
  }
  std::vector<std::pair<runtime::WindowId, std::string>> scripts() const {
    std::lock_guard lock(mutex_);
    return scripts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<runtime::WindowId, std::string>> scripts_;
};

// Holds `count` threads until all have arrived, as often as asked. (Not
// std::barrier: the Windows build's, libstdc++ 12 over winpthreads, left this
// test hanging for good under Wine.)
class Meeting {
 public:
  explicit Meeting(int count) : count_(count) {}
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    const unsigned round = round_;
    if (++arrived_ == count_) {
      arrived_ = 0;
      ++round_;
      lock.unlock();
      cv_.notify_all();
      return;
    }
    cv_.wait(lock, [&] { return round_ != round; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  const int count_;
  int arrived_ = 0;
  unsigned round_ = 0;
};

// Copies of one resolver travel to several threads (a module may answer
// from a pool thread, the transfer thread or the main thread); whichever
// settles first answers, and the call is answered once.
TEST(Resolver, CopiesSettledFromManyThreadsAtOnceAnswerOnce) {
  constexpr int kThreads = 4;
  constexpr int kCalls = 200;
  RecordingSink sink;
  std::vector<bridge::Resolver> resolvers;
  for (int call = 0; call < kCalls; ++call) {
    resolvers.emplace_back(sink, 7, 3, 100 + 2 * call, 101 + 2 * call);
  }
  // All threads meet before each call, so they settle it at the same time.
  Meeting meet(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (const bridge::Resolver& shared : resolvers) {
        const bridge::Resolver copy = shared;
        meet.arrive_and_wait();
        if (t % 2) {
          copy.resolve(support::Json(t));
        } else {
          copy.reject("refused by " + std::to_string(t));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const auto scripts = sink.scripts();
  ASSERT_EQ(scripts.size(), std::size_t{kCalls});
  std::map<std::uint32_t, int> answers;
  for (const auto& [window, script] : scripts) {
    EXPECT_EQ(window, 7u);
    for (std::uint32_t callback = 100; callback < 100 + 2 * kCalls; ++callback) {
      if (reply_argument_in(script, callback)) ++answers[callback & ~1u];
    }
  }
  ASSERT_EQ(answers.size(), std::size_t{kCalls});
  for (const auto& [callback, count] : answers) EXPECT_EQ(count, 1) << callback;
}

// Module commands are answered from pool threads while the main thread goes
// on with its work, and one page's session ends with its calls under way:
// the closed window's answers are dropped, and every call of the page that
// stays is answered exactly once, resolved or rejected.
TEST_F(Dispatch, PoolThreadsAnswerEachCallOnceWhileAnotherPageCloses) {
  const auto loader = open("loader");
  const auto doomed = open("doomed");
  constexpr std::uint32_t kRounds = 60;
  constexpr std::uint32_t kFirst = 1000;
  // Per round the loader makes two calls (callbacks kFirst + 4 * round and
  // two above it) and the doomed page one while it is open.
  for (std::uint32_t round = 0; round < kRounds; ++round) {
    const std::uint32_t callback = kFirst + 4 * round;
    // Answered on the pool thread itself.
    call_module(loader, "App", R"({"cmd":"getAppVersion"})", callback);
    // Answered on the pool thread after an errand to the main thread, which
    // finds the doomed window, or no longer finds it.
    call_module(loader, "Window",
                R"({"cmd":"manage","data":{"label":"doomed","cmd":{"type":"isVisible"}}})",
                callback + 2);
    if (round < kRounds / 2) {
      call_module(doomed, "App", R"({"cmd":"getAppName"})", callback);
    }
    if (round % 5 == 0) host_.drain();
    if (round == kRounds / 2) host_.destroy_window(doomed);
  }

  std::map<std::uint32_t, int> answers;  // by the call's first callback
  std::vector<std::string> scripts;
  const auto complete = [&] {
    for (auto& script : host_.take_scripts(loader)) scripts.push_back(std::move(script));
    answers.clear();
    for (const std::string& script : scripts) {
      for (std::uint32_t callback = kFirst; callback < kFirst + 4 * kRounds; ++callback) {
        if (reply_argument_in(script, callback)) ++answers[callback & ~1u];
      }
    }
    return answers.size() == 2 * kRounds;
  };
  host_.drain_until(complete, 30000);
  ASSERT_EQ(answers.size(), std::size_t{2 * kRounds});
  for (const auto& [callback, count] : answers) EXPECT_EQ(count, 1) << callback;
  EXPECT_EQ(host_.window(doomed), nullptr);
  EXPECT_FALSE(app_.window_by_label("doomed"));
}

}  // namespace
}  // namespace shell::testing
