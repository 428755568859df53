/*
 * Exercises JsonRecord, which maps JSON keys to struct members through a table built by chained
 * calls. Message gathers undeclared keys as arguments, while Options refuses them, fills absent
 * fields from the struct's initialisers and accepts second spellings. The same table reads an
 * object by key and an array by position. Both structs have a decode_json overload that owns the
 * table; the small structs near the end call decode on their tables directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/support/json_record.hpp"
#include "shell/support/json_untagged.hpp"

namespace shell::support {
namespace {

// Modelled on the bridge message: three required fields, two optional ones,
// and every other member collected as the call's arguments.
// The decoders below are the records' own overloads; in this namespace they
// hide the generic entry, which is therefore called qualified.

struct Message {
  std::string cmd;
  // An absent key and an explicit null both leave an optional empty.
  std::optional<std::string> module;
  std::optional<std::string> invoke_key;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  // Becomes an empty object, not null, when a message has no further keys.
  Json args;
};

// The tag parameter carries no data; it picks the overload for Message, since return types alone
// cannot.
Result<Message> decode_json(const JsonInput& in, JsonTag<Message>) {
  // Built on the first call and shared by later ones, so decoding must not change it.
  static const auto record = JsonRecord<Message>("Message")
                                 .field("cmd", &Message::cmd)
                                 .field("__bridgeModule", &Message::module)
                                 .field("__BRIDGE_INVOKE_KEY__", &Message::invoke_key)
                                 .field("callback", &Message::callback)
                                 .field("error", &Message::error)
                                 .rest(&Message::args);
  return record.decode(in);
}

// Modelled on the window options: every key optional with a default, unknown
// keys refused, hyphenated aliases, an address that must be text.
struct Options {
  // These initialisers are the defaults: a field whose key is absent keeps the value given here.
  std::string label = "main";
  std::string url = "index.html";
  double width = 800;
  std::optional<double> min_width;
  bool resizable = true;
  std::optional<std::string> user_agent;
};

// With a string as the one alternative, a number or null gets the untagged error that names
// WindowAddress, not "invalid type".
Result<std::string> decode_address(const JsonInput& in) {
  static const auto address = JsonUntagged<std::string>("WindowAddress").alternative<std::string>();
  return address.decode(in);
}

Result<Options> decode_json(const JsonInput& in, JsonTag<Options>) {
  // alias adds a spelling to the field declared just before it, so the order of the chain matters:
  // min-width belongs to minWidth. all_defaulted excuses an absent key, not a null one: resizable
  // still refuses null.
  static const auto record = JsonRecord<Options>("WindowOptions")
                                 .deny_unknown_fields()
                                 .all_defaulted()
                                 .field("label", &Options::label)
                                 .field("url", &Options::url, decode_address)
                                 .field("width", &Options::width)
                                 .field("minWidth", &Options::min_width)
                                 .alias("min-width")
                                 .field("resizable", &Options::resizable)
                                 .field("userAgent", &Options::user_agent)
                                 .alias("user-agent");
  return record.decode(in);
}

// Key order in the text is free: __bridgeModule comes after undeclared keys and still reaches its
// member. A declared key given twice is an error, whereas the undeclared z may repeat.
TEST(JsonRecord, SplitsMessageIntoFieldsAndArguments) {
  // The delimiter j is needed because "x()" contains )", which would end an ordinary raw string.
  auto message = decode_json_text<Message>(
      R"({"cmd":"evaluate_javascript","callback":1,"windowLabel":"main","error":4294967295,)"
      R"j("__BRIDGE_INVOKE_KEY__":"k","payload":"x()","__bridgeModule":null,"z":1,"z":[2]})j");
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->cmd, "evaluate_javascript");
  EXPECT_EQ(message->callback, 1u);
  EXPECT_EQ(message->error, 4294967295u);
  EXPECT_EQ(message->invoke_key, "k");
  EXPECT_EQ(message->module, std::nullopt);
  // Undeclared keys keep their order; a repeated one keeps its last value.
  EXPECT_EQ(*to_json_text(message->args), R"j({"windowLabel":"main","payload":"x()","z":[2]})j");

  auto bare = support::decode_json<Message>(Json{{"cmd", "x"}, {"callback", 1}, {"error", 2}});
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->args, Json::object());
}

// A missing field is reported at the closing brace, column 21 in the first case, as its absence is
// known only there. A duplicate is reported at the end of the second key, column 16, and a wrong
// scalar at its own end. 1.0 is refused for u32 even though it is whole, and text cut short gives
// the parser's error.
TEST(JsonRecord, RefusesBadMessagesWithPositions) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"cmd":"x","error":2})", "missing field `callback` at line 1 column 21"},
      {R"({"cmd":"x","callback":1})", "missing field `error` at line 1 column 24"},
      {R"({"callback":"1","cmd":"x","error":2})",
       R"(invalid type: string "1", expected u32 at line 1 column 15)"},
      {R"({"cmd":"x","callback":-1,"error":2})",
       "invalid value: integer `-1`, expected u32 at line 1 column 24"},
      {R"({"cmd":"x","callback":4294967296,"error":2})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 32"},
      {R"({"cmd":"x","callback":1.0,"error":2})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 25"},
      {R"({"cmd":"x","cmd":"y","callback":1,"error":2})",
       "duplicate field `cmd` at line 1 column 16"},
      {R"({"cmd":5,"callback":1,"error":2})",
       "invalid type: integer `5`, expected a string at line 1 column 8"},
      {R"({"cmd":"x","callback":1,"error":2,"__bridgeModule":7})",
       "invalid type: integer `7`, expected a string at line 1 column 52"},
      {R"({"cmd":"x","callback":1,)", "EOF while parsing a value at line 1 column 24"},
      {R"(["x",1,2])", "invalid type: sequence, expected struct Message at line 1 column 1"},
      {R"("cmd")", R"(invalid type: string "cmd", expected struct Message at line 1 column 5)"},
      {"null", "invalid type: null, expected struct Message at line 1 column 4"},
  };
  for (const auto& c : cases) {
    auto message = decode_json_text<Message>(c.text);
    ASSERT_FALSE(message) << c.text;
    EXPECT_EQ(message.error(), c.expected) << c.text;
  }
}

TEST(JsonRecord, FillsDefaultsAndAcceptsAliases) {
  auto defaults = decode_json_text<Options>("{}");
  ASSERT_TRUE(defaults) << defaults.error();
  EXPECT_EQ(defaults->label, "main");
  EXPECT_EQ(defaults->url, "index.html");
  EXPECT_EQ(defaults->width, 800);
  EXPECT_EQ(defaults->min_width, std::nullopt);
  EXPECT_TRUE(defaults->resizable);

  auto given = decode_json_text<Options>(
      R"({"min-width":640,"user-agent":"UA","width":1.5,"url":"https://x/","minWidth2":null})");
  EXPECT_FALSE(given);  // minWidth2 is no key of the record
  given = decode_json_text<Options>(
      R"({"min-width":640,"user-agent":"UA","width":1.5,"url":"https://x/","resizable":false})");
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ(given->min_width, 640);
  EXPECT_EQ(given->user_agent, "UA");
  EXPECT_EQ(given->width, 1.5);
  EXPECT_EQ(given->url, "https://x/");
  EXPECT_FALSE(given->resizable);

  auto nulls = decode_json_text<Options>(R"({"minWidth":null,"userAgent":null})");
  ASSERT_TRUE(nulls) << nulls.error();
  EXPECT_EQ(nulls->min_width, std::nullopt);
}

// A key and its alias are one field, so giving both is a duplicate, reported under the main name
// whichever comes first. The list of accepted keys does include aliases. The array has seven
// elements for six fields and fails at its closing bracket, column 25.
TEST(JsonRecord, RefusesUnknownRepeatedAndMistypedOptions) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"minWidth":1,"min-width":2})", "duplicate field `minWidth` at line 1 column 25"},
      {R"({"min-width":1,"minWidth":2})", "duplicate field `minWidth` at line 1 column 25"},
      {R"({"width":1,"width":2})", "duplicate field `width` at line 1 column 18"},
      {R"({"skip":false})",
       "unknown field `skip`, expected one of `label`, `url`, `width`, `minWidth`, `min-width`, "
       "`resizable`, `userAgent`, `user-agent` at line 1 column 7"},
      {R"({"url":5})",
       "data did not match any variant of untagged enum WindowAddress at line 1 column 8"},
      {R"({"url":null})",
       "data did not match any variant of untagged enum WindowAddress at line 1 column 11"},
      {R"({"width":"800"})", R"(invalid type: string "800", expected f64 at line 1 column 14)"},
      {R"({"resizable":null})", "invalid type: null, expected a boolean at line 1 column 17"},
      {R"(["a","b",1,2,true,"UA",7])",
       "invalid length 7, expected fewer elements in array at line 1 column 25"},
  };
  for (const auto& c : cases) {
    auto options = decode_json_text<Options>(c.text);
    ASSERT_FALSE(options) << c.text;
    EXPECT_EQ(options.error(), c.expected) << c.text;
  }
  // From a value built in memory the same texts come without a position.
  EXPECT_EQ(support::decode_json<Options>(Json{{"url", 5}}).error(),
            "data did not match any variant of untagged enum WindowAddress");
  // An object in memory holds a key once, so this duplicate comes from the main key and its alias.
  EXPECT_EQ(support::decode_json<Options>(Json{{"userAgent", "a"}, {"user-agent", "b"}}).error(),
            "duplicate field `userAgent`");
}

// Elements fill fields in declared order: label, url, width. The rest keep their defaults.
// Reordering the field calls would therefore change what an array means.
TEST(JsonRecord, ReadsArraysAsFieldsInOrder) {
  auto options = decode_json_text<Options>(R"(["loader","loader.html",300])");
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->label, "loader");
  EXPECT_EQ(options->url, "loader.html");
  EXPECT_EQ(options->width, 300);
  EXPECT_TRUE(options->resizable);
}

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct Lone {
  bool on = false;
};
struct Empty {};

// The message words the accepted keys by count: two are joined by "or", one stands alone, none
// reads "there are no fields", and the longer list of Options starts with "one of".
TEST(JsonRecord, ListsAcceptedKeysByCount) {
  // defaulted applies to y, the field declared just before it; x stays required.
  static const auto point = JsonRecord<Point>("Point")
                                .deny_unknown_fields()
                                .field("x", &Point::x)
                                .field("y", &Point::y)
                                .defaulted();
  static const auto lone = JsonRecord<Lone>("Lone").deny_unknown_fields().field("on", &Lone::on);
  static const auto empty = JsonRecord<Empty>("Empty").deny_unknown_fields();
  // Shared by the three tables, none of which knows z. For point and lone a required field is
  // missing too, but the unknown key is reported first.
  Json z = {{"z", 1}};
  EXPECT_EQ(point.decode(z).error(), "unknown field `z`, expected `x` or `y`");
  EXPECT_EQ(lone.decode(z).error(), "unknown field `z`, expected `on`");
  EXPECT_EQ(empty.decode(z).error(), "unknown field `z`, there are no fields");
  EXPECT_TRUE(empty.decode(Json::object()));

  // Required fields: absent ones are named in their declared order.
  EXPECT_EQ(point.decode(Json::object()).error(), "missing field `x`");
  EXPECT_EQ(point.decode(Json{{"x", 1}})->y, 0);
  // An array too short for the required x names the full count of 2, defaulted y included.
  EXPECT_EQ(point.decode(Json::array()).error(),
            "invalid length 0, expected struct Point with 2 elements");
  EXPECT_EQ(point.decode(Json::array({3}))->x, 3);
  EXPECT_EQ(lone.decode(Json{{"on", true}, {"off", 1}}).error(),
            "unknown field `off`, expected `on`");
}

}  // namespace
}  // namespace shell::support
