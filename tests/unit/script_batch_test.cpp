/*
 * Checks how scripts for one document of one window are joined into a single text to evaluate. A
 * batch starts with one script, and `add` either takes another or returns false and leaves the
 * text as it was. The last test runs a joined text under Node to see that the scripts keep their
 * order and do not disturb each other.
 */
#include "shell/runtime/script_batch.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell/support/json.hpp"
#include "tests/support/node_page.hpp"

namespace shell::runtime {
namespace {

TEST(ScriptBatch, ALoneScriptIsEvaluatedAsGiven) {
  const ScriptBatch batch(7, 3, "void (window['_1'] ? window['_1'](1) : 0)");
  EXPECT_EQ(batch.window(), 7u);
  EXPECT_EQ(batch.document(), 3u);
  EXPECT_EQ(batch.text(), "void (window['_1'] ? window['_1'](1) : 0)");
}

TEST(ScriptBatch, TakesScriptsOnlyForItsDocumentAndWithinTheLimit) {
  ScriptBatch batch(1, 5, "a()");
  EXPECT_FALSE(batch.add(2, 5, "b()"));
  EXPECT_FALSE(batch.add(1, 6, "b()"));  // the window's next document
  EXPECT_EQ(batch.text(), "a()");
  ASSERT_TRUE(batch.add(1, 5, "b()"));
  const std::string joined = batch.text();
  EXPECT_NE(joined.find("a()"), std::string::npos);
  EXPECT_LT(joined.find("a()"), joined.find("b()"));

  EXPECT_FALSE(batch.add(1, 5, std::string(ScriptBatch::kMaxJoinedLength, ' ')));
  EXPECT_EQ(batch.text(), joined);
  // `c()` would fit in the 10 bytes left, so its refusal shows that the limit also counts the text
  // that joining adds.
  ScriptBatch big(1, 5, std::string(ScriptBatch::kMaxJoinedLength - 10, ' '));
  EXPECT_FALSE(big.add(1, 5, "c()"));
}

TEST(ScriptBatch, EachScriptRunsOnItsOwnAndAnErrorIsThrownAgainOnItsOwnTurn) {
  // Two of the scripts declare `const value`, which would be an error in one shared scope, and the
  // first throws after its push. All three pushes must still happen, with the error put off to a
  // `setTimeout` task that the page collects.
  ScriptBatch batch(1, 1, "window.ran.push(1); throw new Error('first fails');");
  ASSERT_TRUE(batch.add(1, 1, "const value = 2; window.ran.push(value);"));
  ASSERT_TRUE(batch.add(1, 1, "const value = 3; window.ran.push(value);"));
  testing::expect_page_passes({}, "const TEXT = " + support::Json(batch.text()).dump() + R"js(;
    const page = loadPage([]);
    const w = page.window;
    w.ran = [];
    const later = [];
    w.setTimeout = (task) => later.push(task);
    page.run(TEXT);
    assert.deepStrictEqual(Array.from(w.ran), [1, 2, 3]);
    assert.strictEqual(later.length, 1);
    assert.throws(later[0], /first fails/);
  )js");
}

}  // namespace
}  // namespace shell::runtime
