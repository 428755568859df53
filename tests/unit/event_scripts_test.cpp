/*
 * Checks the JavaScript that registers listeners, delivers events and keeps a page's window list
 * up to date. The delivery script's shape is compared as text; the other tests run the generated
 * scripts in a test page under Node and assert on the outcome there. What links the scripts is
 * state in the page: listening fills a registry, and delivery calls a dispatch function that goes
 * through it. The bootstrap scripts have to be loaded first, because a delivery without a dispatch
 * function does nothing.
 */
#include "shell/bridge/event_scripts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/page_scripts.hpp"
#include "shell/bridge/window_list_scripts.hpp"
#include "tests/support/node_page.hpp"

namespace shell::bridge {
namespace {

// The dispatch function and the registry are window properties under these names, so scripts find
// each other just when they are built from the same values. The names hold hyphens, which is why
// the scripts write window['...'] and not a dotted name.
const RunValues kRun{"key", "0d6f4c62-5d0e-4f4b-9a57-3c0c8b1e2a41",
                     "5b7c2e9a-8f3d-4a61-b0c4-7e2d9f1a6c38"};

// Dumping the text as JSON gives a quoted, escaped literal, so a whole script can sit as a string
// in the JavaScript below without its own quotes or line breaks ending it.
std::string js(const std::string& text) {
  return nlohmann::json(text).dump();
}

TEST(EventDeliveryScript, HasTheFixedShape) {
  EXPECT_EQ(event_delivery_script(kRun.event_dispatch_name, "bridge://resize", "main",
                                  {{"width", 800}, {"height", 600}}),
            "(function () { const fn = window['0d6f4c62-5d0e-4f4b-9a57-3c0c8b1e2a41']; fn && "
            "fn({event: \"bridge://resize\", windowLabel: \"main\", payload: "
            "{\"width\":800,\"height\":600}}) })()");
  // A missing source window and an empty payload are both written as the literal null, so the
  // handler still finds both fields.
  EXPECT_EQ(event_delivery_script("d", "ready", std::nullopt, nullptr),
            "(function () { const fn = window['d']; fn && fn({event: \"ready\", windowLabel: null, "
            "payload: null}) })()");
}

TEST(EventDeliveryScript, NoValueLeavesItsLiteral) {
  // The text holds what could end a literal early: both kinds of quote, closing brackets, a
  // comment, a backslash before a line feed, and U+2028, which older JavaScript takes as a line
  // end.
  const std::string hostile = "x'\"]); alert(1); //\\\n\u2028";
  // Written as a plain key in a JavaScript object literal, __proto__ would set the prototype
  // instead of making a property. The checks want it as the payload's own property, with polluted
  // not reachable by inheritance.
  testing::expect_page_passes(
      {},
      "const SCRIPT = " +
          js(event_delivery_script(hostile, hostile, hostile, {{"__proto__", {{"polluted", 1}}}})) +
          ";\nconst NAME = " + js(hostile) + R"js(;
    const page = loadPage([]);
    let seen = null;
    Object.defineProperty(page.window, NAME, { value: (event) => { seen = event; } });
    page.run(SCRIPT);
    assert.strictEqual(seen.event, NAME);
    assert.strictEqual(seen.windowLabel, NAME);
    assert.ok(Object.prototype.hasOwnProperty.call(seen.payload, '__proto__'));
    assert.strictEqual(seen.payload.polluted, undefined);
    // Without a dispatch function nothing happens.
    loadPage([]).run(SCRIPT);
  )js");
}

TEST(EventScripts, ListenersReceiveEventsNewestFirstUntilRemoved) {
  const auto scripts = bootstrap_scripts(kRun, "loader", {}, {});
  const std::string& registry = kRun.listener_registry_name;
  const std::string& dispatch = kRun.event_dispatch_name;
  // Listener 11 takes any source, 12 just loader and 13 just main, while 14 waits for another
  // event. The last argument names the handler: 501 is called as window._501.
  const std::string body =
      "const LISTEN = [" + js(listen_script(registry, "player-ready", std::nullopt, 11, 501)) +
      ", " + js(listen_script(registry, "player-ready", "loader", 12, 502)) + ", " +
      js(listen_script(registry, "player-ready", "main", 13, 503)) + ", " +
      js(listen_script(registry, "другое", std::nullopt, 14, 504)) + "];\n" +
      "const UNLISTEN_13 = " + js(unlisten_script(registry, "player-ready", 13)) + ";\n" +
      "const UNLISTEN_UNKNOWN = " + js(unlisten_script(registry, "nothing", 13)) + ";\n" +
      "const FROM_MAIN = " + js(event_delivery_script(dispatch, "player-ready", "main", {1, 2})) +
      ";\nconst FROM_NOWHERE = " +
      js(event_delivery_script(dispatch, "player-ready", std::nullopt, nullptr)) +
      ";\nconst REGISTRY = " + js(registry) + ";\n";
  // An event from main skips 12 and reaches 13, then 11. With 13 removed just 11 is left, and
  // removing an id under an unknown name changes nothing. A null source passes the window filter,
  // so 12 and then 11 are called. The handlers share one event object whose id changes from
  // listener to listener, so the id is noted during the call; read afterwards, it would be the
  // last one for both.
  testing::expect_page_passes(scripts, body + R"js(
    const page = loadPage(scripts);
    const w = page.window;
    const calls = [];
    for (const n of [501, 502, 503, 504]) {
      Object.defineProperty(w, '_' + n, {
        value: (event) => calls.push([n, event.id, event]), configurable: true,
      });
    }
    for (const script of LISTEN) page.run(script);

    const registry = w[REGISTRY];
    assert.strictEqual(Object.getPrototypeOf(registry), null);
    assert.strictEqual(Object.getOwnPropertyDescriptor(w, REGISTRY).writable, false);
    assert.strictEqual(Object.getOwnPropertyDescriptor(registry, 'player-ready').writable, false);
    assert.deepStrictEqual(plain(registry['player-ready'].map((l) => [l.id, l.windowLabel])),
                           [[11, null], [12, 'loader'], [13, 'main']]);

    page.run(FROM_MAIN);
    assert.deepStrictEqual(calls.map(([n, id]) => [n, id]), [[503, 13], [501, 11]]);
    assert.strictEqual(calls[0][2], calls[1][2]);
    assert.deepStrictEqual(Array.from(calls[0][2].payload), [1, 2]);

    calls.length = 0;
    page.run(UNLISTEN_13);
    page.run(UNLISTEN_UNKNOWN);
    page.run(FROM_MAIN);
    assert.deepStrictEqual(calls.map(([n]) => n), [501]);

    // An event without a source reaches every listener of its name.
    calls.length = 0;
    page.run(FROM_NOWHERE);
    assert.deepStrictEqual(calls.map(([n]) => n), [502, 501]);
  )js");
}

TEST(WindowListScripts, FollowCreatedAndDestroyedWindows) {
  const auto scripts = bootstrap_scripts(kRun, "loader", {}, {});
  // The created script lists loader again although the page already has it, and the result must
  // still hold it once. The destroyed script removes by label and leaves the current window alone.
  // The quote in o'ther would break a label written into the script unescaped.
  testing::expect_page_passes(
      scripts, "const CREATED = " + js(windows_created_script({"loader", "main", "o'ther"})) +
                   ";\nconst DESTROYED = " + js(window_destroyed_script("main")) + R"js(;
    const page = loadPage(scripts);
    const labels = () => plain(page.window.__BRIDGE_METADATA__.__windows.map((w) => w.label));
    assert.deepStrictEqual(labels(), ['loader']);
    page.run(CREATED);
    assert.deepStrictEqual(labels(), ['loader', 'main', "o'ther"]);
    page.run(DESTROYED);
    assert.deepStrictEqual(labels(), ['loader', "o'ther"]);
    assert.strictEqual(page.window.__BRIDGE_METADATA__.__currentWindow.label, 'loader');
    // A document without the bridge is left alone.
    const bare = loadPage([]);
    bare.run(CREATED);
    bare.run(DESTROYED);
    assert.strictEqual(bare.window.__BRIDGE_METADATA__, undefined);
  )js");
}

}  // namespace
}  // namespace shell::bridge
