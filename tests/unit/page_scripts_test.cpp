/*
 * Builds the scripts that set up the bridge in a page and runs them in Node, so that both the
 * generated text and its behaviour are checked. The C++ side gets the scripts from
 * bootstrap_scripts, puts any constants it needs in front of a JavaScript body, and hands both to
 * expect_page_passes. Bodies that need a page load one from the scripts and read back what it
 * posted. Loading in a main frame posts two messages, which use callback ids 1000 to 1003, so
 * later checks begin at message 2 or answer callback 1000.
 */
#include "shell/bridge/page_scripts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/bridge/page_sources.hpp"
#include "shell/bridge/reply_script.hpp"
#include "tests/support/node_page.hpp"

namespace shell::bridge {
namespace {

// Quotes and backslashes must survive the trip into the page unchanged.
const RunValues kRun{"k'e\\y\"</script>\xE2\x80\xA8z", "0d6f4c62-5d0e-4f4b-9a57-3c0c8b1e2a41",
                     "5b7c2e9a-8f3d-4a61-b0c4-7e2d9f1a6c38"};

// Turns text into a JavaScript string literal: JSON escapes the quotes and backslashes, so the
// awkward key can stand in the test's source and still compare equal to what the page sends. The
// text must be valid UTF-8, because dump throws on anything else.
std::string js(const std::string& text) {
  return nlohmann::json(text).dump();
}

// The own label, main, is not among the known labels here, so the page's metadata lists loader and
// then main, as GlobalsHaveTheirAttributes expects.
std::vector<std::string> scripts(PageScriptOptions options = {}) {
  return bootstrap_scripts(kRun, "main", {"loader"}, options);
}

// Values the page side needs, as JavaScript constants.
std::string constants() {
  // In js::api_object, js names a scope: lookup before :: passes over functions such as js()
  // above. HAS_API_OBJECT tells the page checks whether that source has any text, since the
  // expected writability of __BRIDGE__ depends on it.
  return "const KEY = " + js(kRun.invoke_key) +
         ";\nconst DISPATCH = " + js(kRun.event_dispatch_name) +
         ";\nconst HAS_API_OBJECT = " + (js::api_object.empty() ? "false" : "true") + ";\n";
}

TEST(BootstrapScripts, KnownLabelsGainTheOwnLabelOnce) {
  struct Case {
    std::vector<std::string> known;
    std::string label;
    std::string expected;
  };
  // The own label is appended unless it is already known. {loader} with main becomes loader, main;
  // {main, loader} with main keeps its two entries in their order; an empty list becomes the own
  // label alone.
  const Case cases[] = {
      {{}, "loader", R"(JSON.parse('["loader"]'))"},
      {{"loader"}, "main", R"(JSON.parse('["loader","main"]'))"},
      {{"main", "loader"}, "main", R"(JSON.parse('["main","loader"]'))"},
  };
  for (const Case& c : cases) {
    const auto list = bootstrap_scripts(kRun, c.label, c.known, {});
    // Fatal on a wrong count, because list[1] is indexed straight after.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_NE(list[1].find(c.expected), std::string::npos) << list[1];
    // The label is a JSON string inside a JavaScript string, so its double quotes must survive
    // within the single ones.
    EXPECT_NE(list[1].find("JSON.parse('\"" + c.label + "\"')"), std::string::npos);
  }
}

TEST(BootstrapScripts, EveryPlaceholderIsFilledAndEveryScriptParses) {
  std::vector<std::string> all;
  // Each pass sets the three options alike, so the text filled in for on and for off is searched
  // and then kept for parsing.
  for (bool flag : {false, true}) {
    PageScriptOptions options;
    options.global_bridge_object = flag;
    options.freeze_prototype = flag;
    options.use_http_scheme = flag;
    for (const std::string& script : scripts(options)) {
      EXPECT_EQ(script.find("__TEMPLATE_"), std::string::npos) << script;
      all.push_back(script);
    }
  }
  // vm.Script compiles a source without running it, so a syntax error in any script throws here
  // and no page is needed.
  testing::expect_page_passes(all, R"js(
    const vm = require('vm');
    for (const source of scripts) new vm.Script(source);
  )js");
}

TEST(BootstrapScripts, PrototypeFreezeOnlyWhenConfigured) {
  PageScriptOptions frozen;
  frozen.freeze_prototype = true;
  testing::expect_page_passes(scripts(frozen), R"js(
    const page = loadPage(scripts);
    assert.ok(page.run('Object.isFrozen(Object.prototype)'));
  )js");
  // Default options must leave the prototype unfrozen, so freezing has to be asked for.
  testing::expect_page_passes(scripts(), R"js(
    const page = loadPage(scripts);
    assert.ok(!page.run('Object.isFrozen(Object.prototype)'));
  )js");
}

TEST(BootstrapScripts, GlobalsHaveTheirAttributes) {
  // The bridge's own globals can be neither reassigned nor redefined by the page, while invoke,
  // Notification, alert and confirm stay writable. A locked property does not mean a frozen value:
  // __BRIDGE_METADATA__ cannot be replaced, yet its object may still change, unlike the pattern
  // and IPC objects. The last loop compares the value of each own global with the key, so the key
  // must not become a global itself.
  testing::expect_page_passes(scripts(), constants() + R"js(
    const page = loadPage(scripts);
    const w = page.window;
    const descriptor = (name) => Object.getOwnPropertyDescriptor(w, name);
    for (const name of ['__BRIDGE_POST_MESSAGE__', '__BRIDGE_METADATA__', '__BRIDGE_PATTERN__',
                        '__BRIDGE_IPC__', DISPATCH]) {
      assert.ok(descriptor(name), name);
      assert.strictEqual(descriptor(name).writable, false, name);
      assert.strictEqual(descriptor(name).configurable, false, name);
    }
    for (const name of ['__BRIDGE_INVOKE__', 'Notification', 'alert', 'confirm']) {
      assert.strictEqual(typeof w[name], 'function', name);
      assert.strictEqual(descriptor(name).writable, true, name);
    }
    assert.ok(!Object.isFrozen(w.__BRIDGE_METADATA__));
    assert.deepStrictEqual(plain(w.__BRIDGE_METADATA__), {
      __windows: [{ label: 'loader' }, { label: 'main' }],
      __currentWindow: { label: 'main' },
    });
    assert.ok(Object.isFrozen(w.__BRIDGE_PATTERN__));
    assert.strictEqual(w.__BRIDGE_PATTERN__.pattern, 'brownfield');
    assert.ok(Object.isFrozen(w.__BRIDGE_IPC__));
    assert.strictEqual(typeof w.__BRIDGE__.transformCallback, 'function');
    assert.strictEqual(descriptor('__BRIDGE__').writable, HAS_API_OBJECT);
    // The invoke key stays in its closure.
    for (const name of Object.getOwnPropertyNames(w)) assert.notStrictEqual(w[name], KEY, name);
  )js");
}

TEST(BootstrapScripts, WithoutTheGlobalObjectOnlyTheCoreFunctionsAreThere) {
  PageScriptOptions options;
  // __BRIDGE__ still exists with the option off, but holds just the two helpers and is not
  // writable.
  options.global_bridge_object = false;
  testing::expect_page_passes(scripts(options), R"js(
    const page = loadPage(scripts);
    const descriptor = Object.getOwnPropertyDescriptor(page.window, '__BRIDGE__');
    assert.strictEqual(descriptor.writable, false);
    assert.deepStrictEqual(Object.keys(descriptor.value).sort(), ['convertFileSrc', 'transformCallback']);
  )js");
}

TEST(BootstrapScripts, LoadSendsPermissionQueryAndPageLoadedNoticeWithTheKey) {
  // Each message takes two ids, one for success and one for failure: 1000 and 1001 for the
  // permission query, then 1002 and 1003 for the notice. The order matters to other tests, which
  // answer the query by its id. The notice carries the full address, query string included.
  testing::expect_page_passes(scripts(), constants() + R"js(
    const page = loadPage(scripts, { href: 'https://player.example/webplayer/?a=1' });
    const sent = page.messages();
    assert.strictEqual(sent.length, 2);
    assert.deepStrictEqual(sent[0], {
      __bridgeModule: 'Notification', message: { cmd: 'isNotificationPermissionGranted' },
      cmd: 'bridge', callback: 1000, error: 1001, __BRIDGE_INVOKE_KEY__: KEY,
    });
    assert.deepStrictEqual(sent[1], {
      url: 'https://player.example/webplayer/?a=1', cmd: '__initialized',
      callback: 1002, error: 1003, __BRIDGE_INVOKE_KEY__: KEY,
    });
  )js");
}

TEST(BootstrapScripts, SubframesGetNoBridge) {
  // With readyState 'interactive' a main frame would install its link listener at once, so the
  // empty listener lists show that the subframe was skipped and is not merely waiting. Metadata
  // and pattern are still defined there.
  testing::expect_page_passes(scripts(), R"js(
    const page = loadPage(scripts, { subframe: true, readyState: 'interactive' });
    const w = page.window;
    for (const name of ['__BRIDGE_IPC__', '__BRIDGE_INVOKE__', 'Notification', 'alert', 'confirm']) {
      assert.ok(!(name in w), name);
    }
    assert.strictEqual(page.posted.length, 0);
    assert.strictEqual(page.body.listeners.length, 0);
    assert.strictEqual(page.documentTarget.listeners.length, 0);
    assert.ok(w.__BRIDGE_METADATA__);
    assert.ok(w.__BRIDGE_PATTERN__);
  )js");
}

TEST(BootstrapScripts, InvokeRejectsOtherCommandTypesWithoutSending) {
  // The count of 2 is the load's own messages, so the four refused commands posted nothing. The
  // object sent afterwards is therefore message 2.
  testing::expect_page_passes(scripts(), R"js(
    const page = loadPage(scripts);
    for (const command of [42, null, undefined, true]) {
      await assert.rejects(page.window.__BRIDGE_INVOKE__(command), { message: 'Invalid argument type.' });
    }
    assert.strictEqual(page.posted.length, 2);
    // A whole message object is sent as it is.
    page.window.__BRIDGE_INVOKE__({ cmd: 'x', value: 1 });
    const last = page.messages()[2];
    assert.strictEqual(last.cmd, 'x');
    assert.strictEqual(last.value, 1);
  )js");
}

TEST(BootstrapScripts, PostMessageSendsMapsAsObjects) {
  // Plain JSON.stringify turns a Map into {}, which would lose its entries. The nested Map shows
  // that the conversion reaches inner values as well.
  testing::expect_page_passes(scripts(), R"js(
    const page = loadPage(scripts);
    page.run("__BRIDGE_POST_MESSAGE__({ m: new Map([['a', 1], ['b', new Map([['c', 2]])]]), s: 'x' })");
    assert.deepStrictEqual(page.messages()[2], { m: { a: 1, b: { c: 2 } }, s: 'x' });
  )js");
}

TEST(BootstrapScripts, ConvertFileSrcFollowsTheSchemeSetting) {
  PageScriptOptions http;
  http.use_http_scheme = true;
  // The whole path is encoded as one segment, separators included: the colon becomes %3A, the
  // backslash %5C, the slash %2F and the space %20. Without a second argument the host part is
  // asset. SCHEME is left for the two calls below to declare.
  const std::string body = R"js(
    const page = loadPage(scripts);
    const convert = page.window.__BRIDGE__.convertFileSrc;
    assert.strictEqual(convert('C:\\music/a b.mp3'), SCHEME + '://asset.localhost/C%3A%5Cmusic%2Fa%20b.mp3');
    assert.strictEqual(convert('x', 'stream'), SCHEME + '://stream.localhost/x');
  )js";
  testing::expect_page_passes(scripts(), "const SCHEME = 'https';" + body);
  testing::expect_page_passes(scripts(http), "const SCHEME = 'http';" + body);
}

TEST(BootstrapScripts, ExternalLinksOpenThroughTheShell) {
  // A link opens through the shell only if its effective target is _blank and its scheme is http,
  // https, mailto or tel. The link's own target comes before the base target, so _self under a
  // _blank base stays in the page. The click lands on a span inside the link, so the handler has
  // to search upwards. preventDefault must go with the message: without it the engine would follow
  // the link too, and calling it for other links would stop them working.
  testing::expect_page_passes(scripts(), R"js(
    const cases = [
      { href: 'https://example.org/', target: '_blank', opens: true },
      { href: 'http://example.org/', target: '_blank', opens: true },
      { href: 'mailto:a@example.org', target: '_blank', opens: true },
      { href: 'tel:+70000000000', target: '_blank', opens: true },
      { href: 'https://example.org/', target: '', opens: false },
      { href: 'https://example.org/', target: '_self', opens: false },
      { href: 'ftp://example.org/', target: '_blank', opens: false },
      { href: '', target: '_blank', opens: false },
      { href: 'https://example.org/', target: '', base: '_blank', opens: true },
      { href: 'https://example.org/', target: '_self', base: '_blank', opens: false },
    ];
    for (const c of cases) {
      const page = loadPage(scripts, { baseTarget: c.base });
      const ready = page.windowTarget.listeners.find((l) => l.type === 'DOMContentLoaded');
      assert.ok(ready && ready.capture);
      ready.listener({});
      const click = page.body.listeners.find((l) => l.type === 'click').listener;
      let prevented = false;
      const link = element('a', { href: c.href, target: c.target });
      click({ target: element('span', {}, link), preventDefault: () => { prevented = true; } });
      const sent = page.messages().slice(2);
      assert.strictEqual(sent.length, c.opens ? 1 : 0, JSON.stringify(c));
      assert.strictEqual(prevented, c.opens, JSON.stringify(c));
      if (c.opens) {
        assert.strictEqual(sent[0].cmd, 'bridge');
        assert.strictEqual(sent[0].__bridgeModule, 'Shell');
        assert.deepStrictEqual(sent[0].message, { cmd: 'open', path: c.href });
      }
    }
    // The nearest link decides, and a document already parsed installs at once.
    const page = loadPage(scripts, { readyState: 'interactive' });
    const click = page.body.listeners.find((l) => l.type === 'click').listener;
    const outer = element('a', { href: 'https://example.org/', target: '_blank' });
    const inner = element('a', { href: 'ftp://example.org/', target: '_blank' }, outer);
    click({ target: inner, preventDefault: () => assert.fail('prevented') });
    assert.strictEqual(page.posted.length, 2);
  )js");
}

TEST(BootstrapScripts, DragRegionsMoveOrMaximise) {
  // detail is the click count: one press starts a drag, a second toggles maximise, a third does
  // nothing, and only button 0 counts. The page is shared by the cases, so each looks only at
  // messages posted after its own start. stopped reaches 2 when the handler both prevents the
  // default and stops propagation, and stays 0 for a press it ignores.
  testing::expect_page_passes(scripts(), R"js(
    const page = loadPage(scripts);
    const mousedown = page.documentTarget.listeners.find((l) => l.type === 'mousedown').listener;
    const region = element('div', { attributes: { 'data-bridge-drag-region': '' } });
    const cases = [
      { target: region, button: 0, detail: 1, type: 'startDragging' },
      { target: region, button: 0, detail: 2, type: '__toggleMaximize' },
      { target: region, button: 0, detail: 3, type: null },
      { target: region, button: 2, detail: 1, type: null },
      { target: element('div', {}), button: 0, detail: 1, type: null },
    ];
    for (const c of cases) {
      const before = page.posted.length;
      let stopped = 0;
      mousedown({ target: c.target, button: c.button, detail: c.detail,
                  preventDefault: () => stopped++, stopImmediatePropagation: () => stopped++ });
      const sent = page.messages().slice(before);
      assert.strictEqual(sent.length, c.type ? 1 : 0, JSON.stringify(c));
      assert.strictEqual(stopped, c.type ? 2 : 0);
      if (c.type) {
        assert.strictEqual(sent[0].__bridgeModule, 'Window');
        assert.deepStrictEqual(sent[0].message, { cmd: 'manage', data: { cmd: { type: c.type } } });
      }
    }
  )js");
}

TEST(BootstrapScripts, NotificationPermissionFollowsTheShellOnly) {
  // Replies to the permission query sent at load: 1000 is its success id and 1001 its failure id.
  // false gives denied and true gives granted, while null and a failure leave the value at
  // default. js() quotes each reply script so that page.run can execute it.
  const std::string answers =
      "const ANSWERS = [" + js(reply_script(1000, false)) + ", " + js(reply_script(1000, true)) +
      ", " + js(reply_script(1000, nullptr)) + ", " + js(reply_script(1001, "no")) + "];\n";
  // The value changes only after the reply has settled, and assigning to it throws without
  // altering it, so a page cannot grant itself permission. The constructor merges the title into
  // the options it sends.
  testing::expect_page_passes(scripts(), answers + R"js(
    const expected = ['denied', 'granted', 'default', 'default'];
    for (let i = 0; i < ANSWERS.length; i++) {
      const page = loadPage(scripts);
      const N = page.window.Notification;
      assert.strictEqual(N.permission, 'default');
      page.run(ANSWERS[i]);
      await settle();
      assert.strictEqual(N.permission, expected[i]);
      assert.throws(() => { N.permission = 'granted'; }, { message: 'Readonly property' });
      assert.strictEqual(N.permission, expected[i]);
      assert.ok(Object.keys(N).includes('permission'));
    }
    const page = loadPage(scripts);
    new page.window.Notification('Hi', { body: 'text' });
    const sent = page.messages()[2];
    assert.strictEqual(sent.__bridgeModule, 'Notification');
    assert.deepStrictEqual(sent.message, { cmd: 'notification', options: { body: 'text', title: 'Hi' } });
  )js");
}

TEST(BootstrapScripts, DialogsGoToTheDialogModule) {
  // alert returns at once, without waiting for the dialog. confirm returns a promise and not a
  // boolean, so callers must await it. Both messages are sent as text, hence 42 arrives as '42'.
  testing::expect_page_passes(scripts(), R"js(
    const page = loadPage(scripts);
    assert.strictEqual(page.window.alert('hello'), undefined);
    assert.ok(page.window.confirm(42) instanceof page.run('Promise'));
    const sent = page.messages().slice(2);
    assert.deepStrictEqual(sent.map((m) => [m.__bridgeModule, m.message]), [
      ['Dialog', { cmd: 'messageDialog', message: 'hello' }],
      ['Dialog', { cmd: 'confirmDialog', message: '42' }],
    ]);
  )js");
}

}  // namespace
}  // namespace shell::bridge
