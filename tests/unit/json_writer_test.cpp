/*
 * Holds append_json_text to what the library's own dump gives for the same value, over scalars,
 * broken strings and nested values. Byte strings are compared with a plain array of their numbers
 * instead. Very deep nesting is checked against text built by hand, once through append_json_text
 * and once through to_json_text.
 */
#include "shell/support/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace shell::support {
namespace {

std::string written(const Json& value) {
  std::string text;
  append_json_text(value, text);
  return text;
}

// Indent -1 gives compact text on one line. The replace handler turns invalid UTF-8 into U+FFFD,
// where the default one would throw on the broken strings below.
std::string dumped(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(JsonWriter, WritesWhatTheLibraryDumps) {
  Json mixed = Json::object();
  mixed["z"] = Json::array({Json::array(), Json::object(), Json::array({Json::array()})});
  mixed["quote\"key"] = "it's a \\ \"quoted\" \x01 \x7f ☃ \xff\xfe end";
  mixed["bad \xc3 key"] = Json::object({{"__proto__", Json::object({{"x", 1}})}});
  mixed[""] = nullptr;
  // NaN has no JSON form, so dump writes null for it.
  const Json cases[] = {
      nullptr,
      true,
      false,
      0,
      -1,
      std::numeric_limits<std::uint64_t>::max(),
      std::numeric_limits<std::int64_t>::min(),
      0.1,
      -0.0,
      1e300,
      5e-324,
      1.0,
      std::nan(""),
      "",
      "\b\f\n\r\t\x1f/",
      "\xe2\x82",  // cut short
      Json::array(),
      Json::object(),
      Json::array({1, "two", Json::array({3.5, Json::object({{"four", 4}})}), nullptr}),
      mixed,
  };
  for (const Json& value : cases) {
    EXPECT_EQ(written(value), dumped(value)) << dumped(value);
  }
}

TEST(JsonWriter, WritesByteStringsAsArraysOfByteValues) {
  Json::binary_t::container_type every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<std::uint8_t>(i));
  // Longer than the writer's chunk, so that bytes cross a chunk's end.
  Json::binary_t::container_type long_bytes;
  // The products stay below 40 million, well within int. The values run 0, 239, 222 and so on,
  // mixing numbers of one to three digits.
  for (int i = 0; i < 5000; ++i) long_bytes.push_back(static_cast<std::uint8_t>(i * 7919 % 256));
  const Json::binary_t::container_type cases[] = {{}, {0}, {255, 0}, every_byte, long_bytes};
  for (const auto& bytes : cases) {
    // Must start as an array: for the empty case a default Json would dump as null, not [].
    Json numbers = Json::array();
    for (const std::uint8_t byte : bytes) numbers.push_back(byte);
    EXPECT_EQ(written(Json::binary(bytes)), dumped(numbers)) << bytes.size();
    const Json record = {{"data", Json::binary(bytes)}, {"after", Json::array({Json::binary({})})}};
    const Json expected = {{"data", numbers}, {"after", Json::array({Json::array()})}};
    EXPECT_EQ(written(record), dumped(expected)) << bytes.size();
  }
}

TEST(JsonWriter, WritesValuesNestedFarDeeperThanAnyStack) {
  // 300 000 levels: a recursive writer runs out of stack long before.
  constexpr int kDepth = 300000;
  Json arrays = Json::array();
  Json objects = Json::object();
  Json* array_end = &arrays;
  Json* object_end = &objects;
  for (int i = 1; i < kDepth; ++i) {
    // Each array gets just one child, so no later push_back moves the element array_end points to.
    array_end->push_back(Json::array());
    array_end = &array_end->back();
    object_end = &((*object_end)["k"] = Json::object());
  }
  EXPECT_EQ(written(arrays), std::string(kDepth, '[') + std::string(kDepth, ']'));
  std::string expected;
  // One key fewer than levels, as the innermost object is empty: depth 3 would read
  // {"k":{"k":{}}}.
  for (int i = 1; i < kDepth; ++i) expected += "{\"k\":";
  expected += "{}" + std::string(kDepth - 1, '}');
  auto text = to_json_text(objects);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, expected);
}

}  // namespace
}  // namespace shell::support
