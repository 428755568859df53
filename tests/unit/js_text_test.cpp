/*
 * Pins how text becomes script source: a string as a single-quoted literal, JSON as a JSON.parse
 * call, and values put into a template's named placeholders.
 */
#include "shell/bridge/js_text.hpp"

#include <gtest/gtest.h>

#include "shell/bridge/script_template.hpp"

namespace shell::bridge {
namespace {

TEST(JsStringLiteral, EscapesWhatCouldEndOrBreakTheLiteral) {
  struct Case {
    std::string text;
    std::string literal;
  };
  const Case cases[] = {
      {"loader", "'loader'"},
      {"it's", "'it\\'s'"},
      {"a\\b", "'a\\\\b'"},
      {"say \"hi\"", "'say \"hi\"'"},
      {"line\nbreak\r", "'line\\nbreak\\r'"},
      {std::string("nul\0x", 5), "'nul\\u0000x'"},
      {"Загрузка", "'Загрузка'"},
      {"bad \xFF byte", "'bad \xEF\xBF\xBD byte'"},
  };
  for (const Case& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

// The JSON text passes through a script literal first, so its own backslashes are doubled: \"
// becomes \\", and JSON.parse sees \" again.
TEST(JsonParseExpression, EscapesBackslashesAndSingleQuotesOnly) {
  EXPECT_EQ(json_parse_expression(R"({"k":"it's \"x\" \\"})"),
            R"(JSON.parse('{"k":"it\'s \\"x\\" \\\\"}'))");
}

// Inserted text is not scanned again: X's value reads __TEMPLATE_Y__ and stays so, although Y has
// a value.
TEST(FillTemplate, ReplacesEveryPlaceholderOnceAndKeepsUnknownOnes) {
  EXPECT_EQ(fill_template("a(__TEMPLATE_X__, __TEMPLATE_Y__, __TEMPLATE_X__, __TEMPLATE_Z__)",
                          {{"X", "__TEMPLATE_Y__"}, {"Y", "'y'"}}),
            "a(__TEMPLATE_Y__, 'y', __TEMPLATE_Y__, __TEMPLATE_Z__)");
  EXPECT_EQ(fill_template("no placeholders __TEMPLATE_", {{"X", "x"}}),
            "no placeholders __TEMPLATE_");
}

}  // namespace
}  // namespace shell::bridge
