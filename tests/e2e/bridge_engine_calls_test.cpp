// Calls through the script bridge in the real engine: who may call, the
// invoke key pages stamp, the callbacks a call leaves behind, messages the
// shell drops, subframes, and links that open outside the shell.

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "tests/e2e/support/bridge_session.hpp"
#include "tests/e2e/support/bridge_test.hpp"
#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/process.hpp"

namespace shell::e2e {
namespace {

using support::Json;

using BridgeCalls = BridgeSessionTest;

// The type check comes first because get<std::string>() throws on any other type; a null or an
// object simply gives false.
bool starts_with(const Json& value, const std::string& prefix) {
  return value.is_string() && value.get<std::string>().rfind(prefix, 0) == 0;
}

// The text a rejected ask() carries, or "" when it did not fail.
std::string failure(const Json& answer) {
  return answer.is_object() && answer.contains("error") ? answer["error"].get<std::string>() : "";
}

// Opens the same player page as `main` and as `other`, so only the window label can explain why
// one is answered and the other refused. An app page in `loader` is the third caller.
TEST_F(BridgeCalls, AppPagesAndThePlayerInMainAreAnsweredThePlayerElsewhereIsRefused) {
  session_->app_page("/local.html", BridgeSession::page("local"));
  server_.page("/webplayer/", BridgeSession::page("player"));
  ASSERT_TRUE(session_->open("loader", "local.html"));
  ASSERT_TRUE(session_->open("main", player_ + "/webplayer/"));
  ASSERT_TRUE(session_->open("other", player_ + "/webplayer/"));

  // Leaves a trace in the loader window whichever window calls it, so the test can count the
  // commands that really ran instead of trusting the answers alone.
  const std::string native =
      "__BRIDGE__.invoke('evaluate_javascript', {windowLabel: 'loader', payload: "
      "'window.reached = (window.reached || 0) + 1'})";
  const std::string module = "__BRIDGE__.window.getCurrent().title()";
  for (const char* label : {"loader", "main"}) {
    EXPECT_EQ(session_->ask(label, native), nullptr) << label;
    // The title each window reports equals its label here, which shows that the call was answered
    // for the calling window.
    EXPECT_EQ(session_->ask(label, module), label) << label;
  }
  // One run asked for by loader and one by main make 2.
  EXPECT_EQ(session_->ask("loader", "window.reached"), 2);

  for (const std::string& call : {native, module}) {
    const std::string refusal = failure(session_->ask("other", call));
    EXPECT_EQ(refusal.rfind("Scope not defined for window `other`. See ", 0), 0u) << refusal;
  }

  // The decision follows the page's current address: main, navigated to the
  // same service by its IP address, no longer matches the entry.
  const std::string by_ip = server_.origin() + "/webplayer/";
  // Taken before the navigation starts, so that wait_loaded() is given the count from before the
  // new load.
  const std::size_t loads = session_->loads("main");
  ASSERT_TRUE(session_->run("main", "location.href = '" + by_ip + "'"));
  ASSERT_TRUE(session_->wait_loaded("main", loads));
  const std::string refusal = failure(session_->ask("main", native));
  EXPECT_EQ(refusal.rfind("Scope not defined for URL `" + by_ip + "`. See ", 0), 0u) << refusal;
}

TEST_F(BridgeCalls, EveryWindowStampsTheSameTwentyCharacterKey) {
  session_->app_page("/local.html", BridgeSession::page(""));
  server_.page("/webplayer/", BridgeSession::page(""));
  ASSERT_TRUE(session_->open("loader", "local.html"));
  ASSERT_TRUE(session_->open("main", player_ + "/webplayer/"));
  // Each window makes a call first, so that both have posted at least one message for the loop
  // below to look at.
  for (const char* label : {"loader", "main"}) {
    ASSERT_EQ(session_->ask(label, "__BRIDGE__.window.getCurrent().isVisible()"), true);
  }

  std::map<std::string, std::set<std::string>> keys;  // by window
  for (const auto& posted : session_->posted()) {
    // With exceptions turned off, unreadable text gives a discarded value; contains() is then
    // false and the assertion prints the message.
    const Json message = Json::parse(posted.text, nullptr, false);
    ASSERT_TRUE(message.contains("__BRIDGE_INVOKE_KEY__")) << posted.text;
    keys[posted.label].insert(message["__BRIDGE_INVOKE_KEY__"].get<std::string>());
  }
  // Comparing whole sets checks two things at once: a second key would make a set larger, and a
  // window that posted nothing would have an empty one.
  const std::set<std::string> one{session_->app().invoke_key()};
  EXPECT_EQ(keys["loader"], one);
  EXPECT_EQ(keys["main"], one);
  EXPECT_EQ(session_->app().invoke_key().size(), 20u);
}

TEST_F(BridgeCalls, AReplyRemovesBothCallbackProperties) {
  session_->app_page("/local.html", BridgeSession::page(""));
  ASSERT_TRUE(session_->open("loader", "local.html"));
  // For each way to call, and for an answer and a refusal: the properties
  // the call added while pending, and those left once it settled.
  const Json outcome = session_->ask("loader", R"js((async () => {
    const callbacks = () => Object.getOwnPropertyNames(window).filter((n) => /^_\d+$/.test(n));
    const out = {};
    const calls = {
      rawAnswered: () => window.__BRIDGE_INVOKE__('evaluate_javascript',
                                                  {windowLabel: 'loader', payload: ''}),
      rawRefused: () => window.__BRIDGE_INVOKE__('no_such_command'),
      apiAnswered: () => __BRIDGE__.invoke('evaluate_javascript',
                                           {windowLabel: 'loader', payload: ''}),
      apiRefused: () => __BRIDGE__.invoke('no_such_command'),
    };
    for (const [name, call] of Object.entries(calls)) {
      const before = callbacks();
      const pending = call();
      const added = callbacks().filter((n) => !before.includes(n));
      const settled = await pending.then(() => 'answered', (e) => 'refused: ' + e);
      out[name] = {added: added.length, left: added.filter((n) => n in window).length, settled};
    }
    return out;
  })())js");
  // A pending call holds one property for success and one for the error, hence 2 added. With 0
  // left, the callback that was not used has been removed as well.
  const Json answered = {{"added", 2}, {"left", 0}, {"settled", "answered"}};
  // The script puts "refused: " in front; the rest is the error the call was rejected with.
  const Json refused = {
      {"added", 2}, {"left", 0}, {"settled", "refused: command no_such_command not found"}};
  EXPECT_EQ(outcome["rawAnswered"], answered) << outcome;
  EXPECT_EQ(outcome["apiAnswered"], answered) << outcome;
  EXPECT_EQ(outcome["rawRefused"], refused) << outcome;
  EXPECT_EQ(outcome["apiRefused"], refused) << outcome;
}

TEST_F(BridgeCalls, ACallbackNumberStillInUseIsNeverDrawnAgain) {
  session_->app_page("/local.html", BridgeSession::page(""));
  ASSERT_TRUE(session_->open("loader", "local.html"));
  // The random source gives 1, 2, 2, 3, 3, ...: each call's success number
  // is the error number of the call before it, still pending. Each call, of
  // either kind, must still get its own answer.
  const Json answers = session_->ask("loader", R"js((async () => {
    let next = 1, repeat = true;
    window.crypto.getRandomValues = (array) => {
      array[0] = next;
      if (repeat) next++;
      repeat = !repeat;
      return array;
    };
    const settle = (call) => Promise.race([
      call.then(() => 'answered', (e) => String(e)),
      new Promise((r) => setTimeout(() => r('pending'), 3000))]);
    const api = (label) => settle(__BRIDGE__.invoke('evaluate_javascript',
                                                    {windowLabel: label, payload: ''}));
    const raw = (label) => settle(window.__BRIDGE_INVOKE__('evaluate_javascript',
                                                           {windowLabel: label, payload: ''}));
    return Promise.all([api('loader'), api('nobody'), api('loader'), api('nobody'),
                        raw('loader'), raw('nobody'), raw('loader'), raw('nobody')]);
  })())js");
  // Calls to `loader` succeed and calls to `nobody` fail, so alternating them makes a mix-up
  // visible: an answer delivered to the wrong call changes its text, and a callback that was
  // overwritten leaves its call at "pending" after 3 seconds.
  const std::string refused = "no window labeled \"nobody\" found";
  // Promise.all keeps the order of the calls, so each position belongs to one call: four through
  // the API, then four through the raw function.
  EXPECT_EQ(answers, (Json{"answered", refused, "answered", refused, "answered", refused,
                           "answered", refused}));
}

// The throwing callback is registered by hand and posted through __BRIDGE_IPC__ between two
// batches of 300 calls. Thrown inside a then() handler, the error would become a promise rejection
// and never reach the code that delivers answers.
TEST_F(BridgeCalls, AnswersThatPileUpAllArriveAndACallbackThatThrowsStopsNoOther) {
  session_->app_page("/local.html", BridgeSession::page(""));
  ASSERT_TRUE(session_->open("loader", "local.html"));
  // Answers to calls posted back to back reach the page together; one
  // callback that throws in the middle must neither stop the answers after
  // it nor go unreported.
  const Json outcome = session_->ask("loader", R"js((async () => {
    const errors = [];
    window.onerror = (message) => { errors.push(String(message)); };
    const call = (i) => __BRIDGE__.invoke('evaluate_javascript',
                                          {windowLabel: 'loader', payload: ''}).then(() => i);
    const calls = [];
    for (let i = 0; i < 300; i++) calls.push(call(i));
    const throwing = __BRIDGE__.transformCallback(() => { throw new Error('callback fails'); }, true);
    const unused = __BRIDGE__.transformCallback(() => {}, true);
    window.__BRIDGE_IPC__({cmd: 'evaluate_javascript', windowLabel: 'loader', payload: '',
                           callback: throwing, error: unused});
    for (let i = 300; i < 600; i++) calls.push(call(i));
    const values = await Promise.all(calls);
    await new Promise((r) => setTimeout(r, 200));
    return {inOrder: values.every((v, i) => v === i), count: values.length,
            thrown: ('_' + throwing) in window, errors};
  })())js");
  EXPECT_EQ(outcome["inOrder"], true) << outcome;
  // Promise.all resolves only when all 600 calls are answered, so a single lost answer would keep
  // the script from returning these values.
  EXPECT_EQ(outcome["count"], 600) << outcome;
  // The property of the callback that threw must be gone too, although it never returned normally.
  EXPECT_EQ(outcome["thrown"], false) << outcome;
  // The script pauses 200 ms after the last answer so that window.onerror has time to run. Exactly
  // one entry means that the error was reported, once, and that no other callback failed.
  ASSERT_EQ(outcome["errors"].size(), 1u) << outcome;
  EXPECT_NE(outcome["errors"][0].get<std::string>().find("callback fails"), std::string::npos)
      << outcome;
}

TEST_F(BridgeCalls, AMessageWithoutTheRightKeyGetsNoAnswerAndNoConsoleOutput) {
  session_->app_page("/local.html", BridgeSession::page(""));
  ASSERT_TRUE(session_->open("loader", "local.html"));
  std::string wrong = session_->app().invoke_key();
  // Changes only the last character and keeps the length: a final 'a' becomes 'b' and anything
  // else becomes 'a', so the result differs from the real key whatever that is.
  wrong.back() = wrong.back() == 'a' ? 'b' : 'a';

  // The page watches its console and both callbacks of each message, then
  // posts without a key, with a key one character off, and a message that is
  // no bridge message at all (whose console error shows the watch works).
  ASSERT_EQ(session_->ask("loader", R"js((() => {
    window.consoleCalls = [];
    for (const level of ['log', 'info', 'warn', 'error', 'debug']) {
      console[level] = (...args) => consoleCalls.push([level, ...args.map(String)]);
    }
    window.answered = [];
    window.post = (fields) => {
      const on = (what) => __BRIDGE__.transformCallback(() => answered.push(what), true);
      window.ipc.postMessage(JSON.stringify(Object.assign({
        cmd: 'evaluate_javascript', windowLabel: 'loader', payload: 'window.ran = true',
        callback: on('callback'), error: on('error')}, fields)));
    };
    return true;
  })())js"),
            true);

  std::ostringstream captured;
  // The shell runs inside the test process, so its complaints can be caught by swapping the buffer
  // of std::cerr. The old buffer has to be back before `captured` is destroyed, so no assertion
  // that returns early may stand between the swap and the restore.
  auto* old = std::cerr.rdbuf(captured.rdbuf());
  // dump() turns the key into a quoted and escaped literal that can be pasted into the script.
  session_->run("loader", "post({}); post({__BRIDGE_INVOKE_KEY__: " + Json(wrong).dump() +
                              "}); window.ipc.postMessage('{\"cmd\": \"x\"}')");
  // A good call after them: once it is answered, the three were handled.
  const Json good = session_->ask(
      "loader", "__BRIDGE__.invoke('evaluate_javascript', {windowLabel: 'loader', payload: ''})");
  session_->settle(300ms);
  std::cerr.rdbuf(old);

  EXPECT_EQ(good, nullptr);
  // Neither the success nor the error callback of the two rejected messages ran, so the page
  // learns nothing about them.
  EXPECT_EQ(session_->ask("loader", "answered"), Json::array());
  // The payload would have set window.ran, so false shows that the command itself was not carried
  // out either, beyond its answer being withheld.
  EXPECT_EQ(session_->ask("loader", "window.ran === true"), false);
  const Json console = session_->ask("loader", "consoleCalls");
  // The one entry belongs to the third message, {"cmd": "x"}, which has no callback field. It
  // proves that the replaced console functions record, which gives the silence about the first two
  // its meaning.
  ASSERT_EQ(console.size(), 1u) << console;
  EXPECT_EQ(console[0][0], "error");
  EXPECT_TRUE(starts_with(console[0][1], "JSON error: missing field `callback`")) << console;

  const std::string lines = captured.str();
  // Three messages but two lines: the malformed one is reported in the page's console instead. The
  // first line must be the one for the message without a key.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
  EXPECT_EQ(lines.rfind("received ipc message without a __BRIDGE_INVOKE_KEY__\n", 0), 0u) << lines;
  // Neither the real key nor the wrong one may be repeated in the output.
  EXPECT_EQ(lines.find(session_->app().invoke_key()), std::string::npos);
  EXPECT_EQ(lines.find(wrong), std::string::npos);
}

TEST_F(BridgeCalls, ASubframeHasNoIpcFunctionAndItsCallsFailInThePage) {
  session_->app_page("/framed.html",
                     BridgeSession::page("<iframe src='frame.html' width=100 height=50></iframe>"));
  session_->app_page("/frame.html", BridgeSession::page("frame"));
  ASSERT_TRUE(session_->open("framed", "framed.html"));
  // The script waits for the load event because the frame may not be ready when it starts. It then
  // calls through the frame's own __BRIDGE__ object, which the parent can reach because both pages
  // share an origin.
  const Json seen = session_->ask("framed", R"js((async () => {
    if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r));
    const frame = document.querySelector('iframe').contentWindow;
    const call = await frame.__BRIDGE__
        .invoke('evaluate_javascript', {windowLabel: 'framed', payload: ''})
        .then(() => 'answered', () => 'failed');
    return {
      frame: frame.location.pathname,
      frameMetadata: '__BRIDGE_METADATA__' in frame,
      frameIpc: '__BRIDGE_IPC__' in frame,
      frameInvoke: '__BRIDGE_INVOKE__' in frame,
      topIpc: '__BRIDGE_IPC__' in window,
      call,
    };
  })())js");
  // The metadata being present shows that bridge setup did reach the frame, so the two missing
  // functions are not just the result of no script having run there.
  EXPECT_EQ(seen, (Json{{"frame", "/frame.html"},
                        {"frameMetadata", true},
                        {"frameIpc", false},
                        {"frameInvoke", false},
                        {"topIpc", true},
                        {"call", "failed"}}));
  // Only the top document's page-loaded notice reached the shell.
  int notices = 0;
  for (const auto& posted : session_->posted()) {
    notices += posted.text.find("\"__initialized\"") != std::string::npos;
  }
  // A notice from the frame as well would make this 2.
  EXPECT_EQ(notices, 1);
}

TEST_F(BridgeCalls, LinksForANewWindowOpenThroughTheShellAndThePageStays) {
  // Loopback addresses on a closed port: should anything be followed, it
  // goes nowhere. The document's own listener notes whether the bridge
  // prevented the click and keeps every other link from leaving the page.
  session_->app_page("/links.html", BridgeSession::page(R"html(
    <a id="https" href="https://localhost:9/a" target="_blank">a</a>
    <a id="http" href="http://localhost:9/b" target="_blank">b</a>
    <a id="nested" href="https://localhost:9/c" target="_blank"><span id="inner">c</span></a>
    <a id="plain" href="https://localhost:9/d">d</a>
    <a id="ftp" href="ftp://localhost:9/e" target="_blank">e</a>
    <script>
      window.prevented = {};
      document.addEventListener('click', (event) => {
        const link = event.target.closest('a');
        prevented[link.id] = event.defaultPrevented;
        event.preventDefault();
      });
    </script>)html"));
  ASSERT_TRUE(session_->open("links", "links.html"));
  const std::string start = session_->ask("links", "location.href");

  // The click on `inner` lands on the span inside the link; closest('a') finds the link around it,
  // so the result is recorded under "nested".
  const Json prevented = session_->ask("links", R"js((() => {
    for (const id of ['https', 'http', 'inner', 'plain', 'ftp']) document.getElementById(id).click();
    // A base element that opens links in a new window takes in the plain link.
    const base = document.createElement('base');
    base.target = '_blank';
    document.head.appendChild(base);
    window.prevented.plainBefore = window.prevented.plain;
    document.getElementById('plain').click();
    return prevented;
  })())js");
  // The plain link is clicked twice. The first click is not prevented, which is saved as
  // plainBefore; once the base element sets the target, the second click is prevented and
  // overwrites plain with true. The ftp link is left alone despite its _blank target.
  EXPECT_EQ(prevented, (Json{{"https", true},
                             {"http", true},
                             {"nested", true},
                             {"plain", true},
                             {"ftp", false},
                             {"plainBefore", false}}));

  ASSERT_TRUE(session_->run_until([&] { return session_->open_requests().size() >= 4; }));
  // Four requests are enough to end the wait above; the extra time lets an unwanted fifth one
  // arrive and fail the comparison below.
  session_->settle(300ms);
  std::vector<std::string> opened;
  for (const auto& request : session_->open_requests()) {
    EXPECT_EQ(request.label, "links");
    opened.push_back(request.path);
  }
  // The order is that of the clicks, with d last because only its second click, after the base
  // element was added, asks for a new window.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://localhost:9/a", "http://localhost:9/b",
                                              "https://localhost:9/c", "https://localhost:9/d"}));
  int shell_messages = 0;
  for (const auto& posted : session_->posted()) {
    shell_messages += posted.text.find("\"__bridgeModule\":\"Shell\"") != std::string::npos;
  }
  // Counted separately from the requests, so that each opened link is matched by one message
  // posted from the page.
  EXPECT_EQ(shell_messages, 4);
  EXPECT_EQ(session_->ask("links", "location.href"), start);
  // The links went out as open requests; none of them made another window in the app.
  EXPECT_EQ(session_->app().windows().size(), 1u);
}

}  // namespace
}  // namespace shell::e2e
