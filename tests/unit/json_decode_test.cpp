/*
 * Checks the conversion of JSON into C++ values, through decode_json_text for text and decode_json
 * for a value already in memory. Both hand back a result that holds either the value or an error
 * text, and the tests compare that text word for word. Text input adds a line and column to the
 * error, while a value built in memory has none to give. Tables of cases cover the failures,
 * single assertions the values that must decode.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/support/json_decode.hpp"

namespace shell::support {
namespace {

// Decodes from parsed text and reports the error text, or "" on success.
template <class T>
std::string text_error(const std::string& text) {
  // Dropping the value gives decoders of different T the same signature, so one table can hold
  // them.
  auto value = decode_json_text<T>(text);
  return value ? "" : value.error();
}

// A wrong scalar is reported at its last character and a wrong container at its opening bracket:
// in [1, "a"] the closing quote of "a" is column 7, while [1] after one space is column 2. A wrong
// kind reads "invalid type"; an integer outside the range reads "invalid value", as 256 does for
// u8. An optional reports what its inner type expects, and text cut short gives the parser's error
// instead.
TEST(JsonDecode, ReportsWrongTypesAndRangesWithPositions) {
  struct Case {
    const char* text;
    std::function<std::string(const std::string&)> decode;
    const char* expected;
  } cases[] = {
      {R"("3")", text_error<std::int32_t>,
       R"(invalid type: string "3", expected i32 at line 1 column 3)"},
      {"-1", text_error<std::uint32_t>,
       "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"4294967296", text_error<std::uint32_t>,
       "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"1.5", text_error<std::uint32_t>,
       "invalid type: floating point `1.5`, expected u32 at line 1 column 3"},
      {"256", text_error<std::uint8_t>,
       "invalid value: integer `256`, expected u8 at line 1 column 3"},
      {"-1", text_error<std::uint8_t>,
       "invalid value: integer `-1`, expected u8 at line 1 column 2"},
      {"2147483648", text_error<std::int32_t>,
       "invalid value: integer `2147483648`, expected i32 at line 1 column 10"},
      {"-2147483649", text_error<std::int32_t>,
       "invalid value: integer `-2147483649`, expected i32 at line 1 column 11"},
      {"9223372036854775808", text_error<std::int64_t>,
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"-1", text_error<std::uint64_t>,
       "invalid value: integer `-1`, expected u64 at line 1 column 2"},
      {"true", text_error<std::string>,
       "invalid type: boolean `true`, expected a string at line 1 column 4"},
      {"null", text_error<bool>, "invalid type: null, expected a boolean at line 1 column 4"},
      {"0", text_error<bool>, "invalid type: integer `0`, expected a boolean at line 1 column 1"},
      {" [1]", text_error<std::string>,
       "invalid type: sequence, expected a string at line 1 column 2"},
      {"{}", text_error<double>, "invalid type: map, expected f64 at line 1 column 1"},
      {R"("1.5")", text_error<double>,
       R"(invalid type: string "1.5", expected f64 at line 1 column 5)"},
      {R"([1, "a"])", text_error<std::vector<std::uint32_t>>,
       R"(invalid type: string "a", expected u32 at line 1 column 7)"},
      {"5", text_error<std::vector<std::uint32_t>>,
       "invalid type: integer `5`, expected a sequence at line 1 column 1"},
      {R"({"a":"x",
"b":1})",
       text_error<std::map<std::string, std::string>>,
       "invalid type: integer `1`, expected a string at line 2 column 5"},
      {"[]", text_error<std::map<std::string, std::string>>,
       "invalid type: sequence, expected a map at line 1 column 1"},
      {R"("x")", text_error<std::optional<std::uint32_t>>,
       R"(invalid type: string "x", expected u32 at line 1 column 3)"},
      {"[1,", text_error<std::vector<std::uint32_t>>,
       "EOF while parsing a value at line 1 column 3"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decode(c.text), c.expected) << c.text;
}

TEST(JsonDecode, NamesFloatsAndStringsAsTheReaderDoes) {
  struct Case {
    const char* text;
    const char* unexpected;
  } cases[] = {
      {"1.0", "floating point `1.0`"},
      {"100.25", "floating point `100.25`"},
      {"0.0001", "floating point `0.0001`"},
      {"1.5e-7", "floating point `1.5e-7`"},
      {"1e16", "floating point `1e16`"},
      {"1234567890123456.0", "floating point `1234567890123456.0`"},
      {"-2.5e300", "floating point `-2.5e300`"},
      {"-0", "floating point `-0.0`"},
      {"18446744073709551616", "floating point `1.8446744073709552e19`"},
      {R"("a\"b\\c\nd\u0001")", R"(string "a\"b\\c\nd\u{1}")"},
      {R"("")", R"(string "")"},
  };
  for (const auto& c : cases) {
    // bool is the target because none of these inputs is one, so each case fails on its kind.
    auto value = decode_json_text<bool>(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error().substr(0, value.error().find(", expected")),
              std::string("invalid type: ") + c.unexpected);
  }
}

TEST(JsonDecode, ValuesBuiltInMemoryGiveErrorsWithoutPositions) {
  EXPECT_EQ(decode_json<std::uint32_t>(Json(-1)).error(),
            "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(decode_json<std::int32_t>(Json("3")).error(),
            R"(invalid type: string "3", expected i32)");
  // The second element fails; the message names it by value, not by index.
  EXPECT_EQ(decode_json<std::vector<bool>>(Json::array({true, 1})).error(),
            "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(decode_json<std::string>(Json()).error(), "invalid type: null, expected a string");
}

TEST(JsonDecode, ReadsValuesOfEveryPrimitive) {
  // Values at the very edge of a range are accepted; one step further is refused, as the error
  // table shows for 256 and -2147483649.
  EXPECT_EQ(*decode_json_text<std::uint8_t>("255"), 255);
  EXPECT_EQ(*decode_json_text<std::int32_t>("-2147483648"), INT32_MIN);
  EXPECT_EQ(*decode_json_text<std::uint32_t>("4294967295"), UINT32_MAX);
  EXPECT_EQ(*decode_json_text<std::uint64_t>("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(*decode_json_text<std::int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(*decode_json_text<std::int64_t>("7"), 7);
  // Whole numbers widen to double, but 1.5 is not cut down to an integer.
  EXPECT_EQ(*decode_json_text<double>("5"), 5.0);
  EXPECT_EQ(*decode_json_text<double>("-5"), -5.0);
  EXPECT_EQ(*decode_json_text<double>("0.25"), 0.25);
  EXPECT_EQ(*decode_json_text<bool>("false"), false);
  EXPECT_EQ(*decode_json_text<std::string>(R"("é")"), "é");
  // null is an empty optional here, while a plain bool refuses it.
  EXPECT_EQ(*decode_json_text<std::optional<std::uint32_t>>("null"), std::nullopt);
  EXPECT_EQ(*decode_json_text<std::optional<std::uint32_t>>("3"), 3u);
  EXPECT_EQ(*decode_json_text<std::vector<std::string>>(R"(["a","b"])"),
            (std::vector<std::string>{"a", "b"}));
  // The repeated key b keeps its last value, 3.
  EXPECT_EQ((*decode_json_text<std::map<std::string, std::string>>(R"({"b":"1","a":"2","b":"3"})")),
            (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
  EXPECT_EQ(*decode_json_text<Json>(R"({"x":[1,{"y":null}]})"),
            Json::parse(R"({"x":[1,{"y":null}]})"));
  // Values built in memory may hold non-negative signed integers.
  EXPECT_EQ(*decode_json<std::uint8_t>(Json(std::int64_t{200})), 200);
}

}  // namespace
}  // namespace shell::support
