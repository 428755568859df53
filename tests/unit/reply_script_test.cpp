/*
 * Checks the scripts that carry an answer back to the page, first as text and then by running them
 * in a page under Node. `reply_argument` chooses between the plain JSON text and a
 * `JSON.parse('...')` form, and `reply_script` passes the result to a callback stored on `window`.
 * The promise test adds the bootstrap scripts, so that real invokes are settled by these replies.
 */
#include "shell/bridge/reply_script.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/js_text.hpp"
#include "shell/bridge/page_scripts.hpp"
#include "tests/support/node_page.hpp"

namespace shell::bridge {
namespace {

// A JSON array of one string, exactly `length` bytes long.
std::string array_text(std::size_t length, const std::string& filler = "a") {
  // The brackets and quotes take 4 bytes, so the length is exact only if `length - 4` is a
  // multiple of the filler's size; otherwise the text comes out shorter.
  std::string text = "[\"";
  while (text.size() + filler.size() + 2 <= length) text += filler;
  text += "\"]";
  return text;
}

// Turns a text into a JavaScript string literal, so a whole script can be embedded in the test
// page and run later.
std::string js(const std::string& text) {
  return nlohmann::json(text).dump();
}

bool parse_form(const std::string& argument) {
  return argument.rfind("JSON.parse('", 0) == 0;
}

TEST(ReplyArgument, LargeArraysAndObjectsGoThroughJsonParse) {
  const std::string object_text = "{\"k\":" + array_text(10241 - 6) + "}";
  ASSERT_EQ(object_text.size(), 10241u);
  const std::string long_string = nlohmann::json(std::string(20000, 'x')).dump();
  // 10240 characters of Cyrillic are 20480 bytes; the threshold counts characters.
  const std::string cyrillic = array_text(4 + 2 * 10236, "ж");
  ASSERT_EQ(utf8_length(cyrillic), 10240u);
  struct Case {
    std::string json;
    bool parsed;
  };
  // An array of 10240 characters still goes out as plain JSON and one of 10241 does not. The
  // string of 20002 bytes stays plain because size matters only for arrays and objects.
  const Case cases[] = {
      {array_text(10240), false}, {array_text(10241), true}, {object_text, true},
      {long_string, false},       {"12345", false},          {cyrillic, false},
  };
  for (const Case& c : cases) {
    const std::string argument = reply_argument(c.json);
    EXPECT_EQ(parse_form(argument), c.parsed) << c.json.substr(0, 20) << " " << c.json.size();
    if (!c.parsed) {
      EXPECT_EQ(argument, c.json);
    }
  }
}

TEST(ReplyArgument, JsonParseFormEscapesQuotesAndBackslashesUpToTheLimit) {
  // `substr(1)` drops the second array's opening bracket, so the two pieces make one valid array.
  // Inside the single quotes each backslash is doubled and `'` becomes `\'`, so the JSON `\"` goes
  // out as `\\"`.
  const std::string json = "[\"it's \\\\ \\\"x\\\"\"," + array_text(10300).substr(1);
  const std::string form = reply_argument(json);
  ASSERT_TRUE(parse_form(form));
  const std::string start = "JSON.parse('[\"it\\'s \\\\\\\\ \\\\\"x";
  EXPECT_EQ(form.substr(0, start.size()), start);
  EXPECT_EQ(form.substr(form.size() - 2), "')");
  // A form longer than the limit falls back to the plain JSON text.
  EXPECT_EQ(reply_argument(json, form.size()), form);
  // The limit is inclusive: a form of exactly that length is still used.
  EXPECT_EQ(reply_argument(json, form.size() - 1), json);
}

TEST(ReplyArgument, ProtoKeysAlwaysGoThroughJsonParse) {
  // In an object literal "__proto__" would set the prototype instead.
  EXPECT_EQ(reply_argument(R"({"__proto__":{"x":1}})"), R"(JSON.parse('{"__proto__":{"x":1}}'))");
}

TEST(ReplyScript, WarnsWhenTheCallbackIsGone) {
  EXPECT_EQ(reply_script(7, "ok"),
            "void (window['_7'] ? window['_7'](\"ok\") : "
            "console.warn('[BRIDGE] Couldn\\'t find callback id 7 in window. This happens when "
            "the page is reloaded while the shell is still running an asynchronous operation.'))");
}

TEST(ReplyScript, SettlesTheInvokePromiseAndRemovesBothCallbacks) {
  const RunValues run{"key", "d", "r"};
  const auto scripts = bootstrap_scripts(run, "loader", {}, {});
  nlohmann::ordered_json big = nlohmann::ordered_json::array();
  for (int i = 0; i < 2000; ++i) big.push_back("it's a \\ \"quoted\" ☃ " + std::to_string(i));
  // The replies are built before the page makes its calls, so their ids are fixed in advance. Each
  // invoke takes two, one for success and the next for failure: 1004 and 1005, then 1006 and 1007,
  // so answering 1007 rejects the second promise.
  const std::string replies =
      "const OK = " + js(reply_script(1004, {{"value", 1}})) +
      ";\nconst FAIL = " + js(reply_script(1007, "failed")) +
      ";\nconst BIG = " + js(reply_script(1008, big)) + ";\nconst BIG_VALUE = " + big.dump() +
      ";\nconst PROTO = " + js(reply_script(1010, {{"__proto__", {{"x", 1}}}})) + ";\n";
  testing::expect_page_passes(scripts, replies + R"js(
    const page = loadPage(scripts);
    const w = page.window;
    const gone = (a, b) => !(('_' + a) in w) && !(('_' + b) in w);

    const first = w.__BRIDGE_INVOKE__('first', {});
    const message = page.messages()[2];
    assert.deepStrictEqual([message.callback, message.error], [1004, 1005]);
    assert.ok(!gone(1004, 1005));
    page.run(OK);
    assert.deepStrictEqual(plain(await first), { value: 1 });
    assert.ok(gone(1004, 1005));

    const second = w.__BRIDGE_INVOKE__('second', {});
    page.run(FAIL);
    await assert.rejects(second, (error) => error === 'failed');
    assert.ok(gone(1006, 1007));

    // The same answer again finds no callback.
    page.run(OK);
    assert.strictEqual(page.warnings.length, 1);
    assert.ok(page.warnings[0][0].startsWith("[BRIDGE] Couldn't find callback id 1004 in window."));

    const big = w.__BRIDGE_INVOKE__('big', {});
    assert.ok(BIG.includes("JSON.parse('"));
    page.run(BIG);
    assert.deepStrictEqual(plain(await big), BIG_VALUE);

    const proto = w.__BRIDGE_INVOKE__('proto', {});
    page.run(PROTO);
    const value = await proto;
    assert.ok(Object.prototype.hasOwnProperty.call(value, '__proto__'));
    assert.strictEqual(value.x, undefined);
  )js");
}

TEST(JsonErrorScript, ShowsOneJsonStringInTheConsole) {
  const std::string script = json_error_script("missing field `callback` at line 1 column 9");
  EXPECT_EQ(script, "console.error(\"JSON error: missing field `callback` at line 1 column 9\")");
  // Two layers of quoting: `json_error_script` makes a script holding the message as a string, and
  // `js` makes that script a string again. The quotes, backslash and U+2028 must come out of both
  // unchanged.
  testing::expect_page_passes({},
                              "const SCRIPT = " + js(json_error_script("bad \"x\" \\ '\u2028")) +
                                  R"js(;
    const page = loadPage([]);
    page.run(SCRIPT);
    assert.deepStrictEqual(page.errors, [['JSON error: bad "x" \\ \'\u2028']]);
  )js");
}

}  // namespace
}  // namespace shell::bridge
