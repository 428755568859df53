/*
 * Pins two ways of reading JSON and one of writing it. parse_json yields a document: the value,
 * marks that record where members and items stood in the text, and a way to turn an offset into a
 * column. parse_json_value yields the bare value and passes on the JSON library's error texts.
 * Both stop at the same nesting depth with the same message, and they must agree on accepted text.
 * to_json_text goes the other way, and its output is parsed again for comparison.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shell/support/json_document.hpp"
#include "shell/support/json_value.hpp"

namespace shell::support {
namespace {

using namespace std::string_literals;

// A column counts the bytes read so far on the line, so empty text fails at column 0 and "tru" at
// column 3. An error about a wrong character counts that character too: in [1 2] the 2 is byte 4.
TEST(JsonParser, RefusesMalformedTextWithPosition) {
  // Among the UTF-8 cases, C0 80 is an overlong form and fails at its first byte, column 2. ED A0
  // 80 would encode a surrogate and F4 90 80 80 a code point above U+10FFFF, so both fail at the
  // second byte, column 3. A cut sequence fails where a further byte should continue it, here at
  // the closing quote in column 4.
  struct Case {
    std::string text;
    const char* expected;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\xff", "expected value at line 1 column 1"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({1:2})", "key must be a string at line 1 column 2"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a":1} x)", "trailing characters at line 1 column 9"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\q")", "invalid escape at line 1 column 3"},
      {R"("a\u00zz")", "invalid escape at line 1 column 7"},
      {R"("\u00)", "EOF while parsing a string at line 1 column 5"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "invalid number at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[" + std::string(400, '9') + "]", "number out of range at line 1 column 401"},
      // Text that is not UTF-8 inside a string.
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xc0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xf4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xe2\x82\"", "invalid unicode code point at line 1 column 4"},
      {"\"\xe2\x82", "EOF while parsing a string at line 1 column 3"},
      // Lines count from 1, columns restart after each line break.
      {"{\n  \"a\": 1,\n  \"b\" 2\n}", "expected `:` at line 3 column 7"},
      {"[1,\n", "EOF while parsing a value at line 2 column 0"},
  };
  for (const auto& c : cases) {
    auto document = parse_json(c.text);
    ASSERT_FALSE(document) << c.text;
    EXPECT_EQ(document.error(), c.expected) << c.text;
  }
}

TEST(JsonParser, KeepsIntegerKindsAndRange) {
  struct Case {
    const char* text;
    Json::value_t type;
  } cases[] = {
      {"0", Json::value_t::number_unsigned},
      {"18446744073709551615", Json::value_t::number_unsigned},
      {"18446744073709551616", Json::value_t::number_float},
      {"-1", Json::value_t::number_integer},
      {"-9223372036854775808", Json::value_t::number_integer},
      {"-9223372036854775809", Json::value_t::number_float},
      {"-0", Json::value_t::number_float},
      {"0.5", Json::value_t::number_float},
      {"5e0", Json::value_t::number_float},
      {"1E-400", Json::value_t::number_float},
  };
  for (const auto& c : cases) {
    auto document = parse_json(c.text);
    ASSERT_TRUE(document) << c.text << ": " << document.error();
    EXPECT_EQ(document->value().type(), c.type) << c.text;
  }
  EXPECT_EQ(parse_json("18446744073709551615")->value().get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(parse_json("-9223372036854775808")->value().get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(std::signbit(parse_json("-0")->value().get<double>()));
  EXPECT_EQ(parse_json("1E-400")->value().get<double>(), 0.0);
  EXPECT_EQ(parse_json("-2.5e3")->value().get<double>(), -2500.0);
  EXPECT_EQ(parse_json("0.1")->value().get<double>(), 0.1);
}

TEST(JsonParser, DecodesStringEscapesAndUtf8) {
  auto document = parse_json(R"("\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00\u0000é€😀")");
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->value().get<std::string>(),
            "\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80"s + '\0' + "é€😀");
}

TEST(JsonParser, KeepsMemberOrderAndLastOfRepeatedKeys) {
  auto document = parse_json(R"({"b":1,"a":{"y":[true,null],"x":2},"b":3})");
  ASSERT_TRUE(document) << document.error();
  const Json& value = document->value();
  EXPECT_EQ(*to_json_text(value), R"({"b":3,"a":{"y":[true,null],"x":2}})");

  // The marks keep the repeated key, which the value itself no longer shows.
  const JsonMarks& marks = document->marks();
  ASSERT_EQ(marks.repeats.size(), 1u);
  EXPECT_EQ(marks.repeats[0].key, "b");
  // Two members, b and a, had been read when the repeat came.
  EXPECT_EQ(marks.repeats[0].after, 2u);
  // key_end is the offset just past the closing quote, 38; the column is that of the quote itself,
  // the 38th byte counted from 1.
  EXPECT_EQ(document->position(marks.repeats[0].key_end).column, 38u);
  // The member keeps its first key and the last value's place in the text.
  ASSERT_EQ(marks.items.size(), 2u);
  // Offsets count from 0: 4 is just past the first "b", and 39 is the value 3 near the end of the
  // text.
  EXPECT_EQ(marks.items[0].key_end, 4u);
  EXPECT_EQ(marks.items[0].begin, 39u);
  EXPECT_EQ(marks.items[1].items[0].items[1].begin, 22u);  // the null
}

// Two hundred keys test repeat detection on a large object: k7 comes again last and must match the
// eighth member, not add a 201st.
TEST(JsonParser, ManyDistinctKeysStayDistinct) {
  std::string text = "{";
  for (int i = 0; i < 200; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k7\":-7}";
  auto document = parse_json(text);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->value().size(), 200u);
  EXPECT_EQ(document->value()["k7"], -7);
  EXPECT_EQ(document->value().begin().key(), "k0");
  ASSERT_EQ(document->marks().repeats.size(), 1u);
  EXPECT_EQ(document->marks().repeats[0].after, 200u);
}

// kJsonMaxDepth is the deepest nesting accepted, and the position gives its value: the bracket in
// column 129 is the first refused, so 128 are allowed.
TEST(JsonParser, LimitsNesting) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(parse_json(nested(kJsonMaxDepth)));
  auto deep = parse_json(nested(kJsonMaxDepth + 1));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "recursion limit exceeded at line 1 column 129");
  // A second brace stands where a key must be, so this text fails at column 2, long before depth
  // matters.
  auto objects = parse_json(std::string(100000, '{'));
  ASSERT_FALSE(objects);
  EXPECT_EQ(objects.error(), "key must be a string at line 1 column 2");
  auto arrays = parse_json(std::string(100000, '['));
  ASSERT_FALSE(arrays);
  EXPECT_EQ(arrays.error(), "recursion limit exceeded at line 1 column 129");
}

// Bodies are parsed by the JSON library, whose parser keeps its stack on the
// heap; the bound is what keeps later walks and the page's engine safe.
TEST(JsonValue, BoundsBodiesNestingAsMessagesAre) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::string objects;
  // One level too many, five characters per level: the 129th brace is at column 128 * 5 + 1 = 641.
  for (int i = 0; i <= kJsonMaxDepth; ++i) objects += "{\"k\":";
  objects += "1" + std::string(kJsonMaxDepth + 1, '}');
  std::string lines;
  for (int i = 0; i <= kJsonMaxDepth; ++i) lines += "[\n";
  lines += std::string(kJsonMaxDepth + 1, ']');
  const std::string brackets(1000, '[');
  // The last case puts six characters and one level before the nested brackets, so the 129th level
  // opens at column 6 + 128 = 134.
  struct Case {
    std::string text;
    const char* error;  // nullptr: parsed
  } cases[] = {
      {nested(kJsonMaxDepth), nullptr},
      {nested(kJsonMaxDepth + 1), "recursion limit exceeded at line 1 column 129"},
      {nested(300000), "recursion limit exceeded at line 1 column 129"},
      {objects, "recursion limit exceeded at line 1 column 641"},
      {lines, "recursion limit exceeded at line 129 column 1"},
      // Brackets in strings are text, whatever escapes stand before them.
      {"[\"" + brackets + "\", \"\\\"" + brackets + "\"]", nullptr},
      // An escaped backslash ends no string: the brackets after it count.
      {"[\"\\\\\"," + nested(kJsonMaxDepth) + "]", "recursion limit exceeded at line 1 column 134"},
  };
  for (const Case& c : cases) {
    auto value = parse_json_value(c.text);
    if (!c.error) {
      ASSERT_TRUE(value) << c.text.substr(0, 40) << ": " << value.error();
      EXPECT_EQ(*value, parse_json(c.text)->value());
    } else {
      ASSERT_FALSE(value) << c.text.substr(0, 40);
      EXPECT_EQ(value.error(), c.error) << c.text.substr(0, 40);
    }
  }
}

TEST(JsonValue, RefusesTextThatIsNotJsonWithTheLibrarysDescription) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"not json",
       "parse error at line 1, column 2: syntax error while parsing value - invalid literal; "
       "last read: 'no'"},
      {"",
       "parse error at line 1, column 1: syntax error while parsing value - unexpected end of "
       "input; expected '[', '{', or a literal"},
      // A number too large for a double is the library's other kind of error.
      {"[1e400]", "number overflow parsing '1e400'"},
  };
  for (const Case& c : cases) {
    auto value = parse_json_value(c.text);
    ASSERT_FALSE(value) << c.text;
    EXPECT_EQ(value.error(), c.error);
  }
}

// The lone byte FF is not UTF-8 and is written as U+FFFD, bytes EF BF BD, where the library's
// default dump would throw. z before a shows that insertion order is kept.
TEST(JsonText, WritesCompactTextAndReplacesBadUtf8) {
  Json value = Json::object();
  value["z"] = "a\"\n\xff";
  value["a"] = Json::array({1, -2, 1.5, nullptr, false});
  auto text = to_json_text(value);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "{\"z\":\"a\\\"\\n\xef\xbf\xbd\",\"a\":[1,-2,1.5,null,false]}");
}

TEST(JsonText, RoundTripsParsedValues) {
  for (const char* text :
       {R"({"a":[1,-1,-0.0,1e300,"\u0001é"],"b":{},"c":[]})", "18446744073709551615",
        "-9223372036854775808", "0.1", R"("\ud83d\ude00")"}) {
    auto first = parse_json(text);
    ASSERT_TRUE(first) << text;
    auto written = to_json_text(first->value());
    ASSERT_TRUE(written);
    auto second = parse_json(*written);
    ASSERT_TRUE(second) << *written;
    EXPECT_EQ(first->value(), second->value()) << *written;
    // The library's == compares numbers across kinds, so 1 equals 1.0; the type check catches an
    // integer that comes back as a double.
    EXPECT_EQ(first->value().type(), second->value().type()) << *written;
  }
}

}  // namespace
}  // namespace shell::support
