#pragma once

// A JSON text parsed strictly (RFC 8259) into a value, together with where
// each part of the value stood in the text, so that decoding errors can say
// "at line L column C". The plain value type cannot hold a key twice; the
// document remembers every repeated key so that a decoder can refuse a
// declared field given twice while a free-form object keeps the last value.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/support/json_value.hpp"
#include "shell/support/result.hpp"

namespace shell::support {

struct JsonRepeatedKey {
  std::string key;
  std::size_t key_end = 0;  // offset just past the repeated key's closing quote
  std::size_t after = 0;    // how many distinct members the object had by then
};

// Offsets are byte offsets into the text.
struct JsonMarks {
  std::size_t begin = 0;                 // the value's first byte
  std::size_t end = 0;                   // just past its last byte
  std::size_t key_end = 0;               // object members: just past the key's closing quote
  std::vector<JsonMarks> items;          // elements, or members in the object's order
  std::vector<JsonRepeatedKey> repeats;  // objects: keys given again, in text order
};

struct TextPosition {
  std::size_t line = 1;    // 1-based
  std::size_t column = 0;  // bytes since the line began: the column of the byte before the offset
};

class JsonDocument {
 public:
  JsonDocument(Json value, JsonMarks marks, std::vector<std::size_t> line_starts)
      : value_(std::move(value)), marks_(std::move(marks)), line_starts_(std::move(line_starts)) {}

  const Json& value() const { return value_; }
  const JsonMarks& marks() const { return marks_; }
  TextPosition position(std::size_t offset) const;

 private:
  Json value_;
  JsonMarks marks_;
  std::vector<std::size_t> line_starts_;  // offset of each line's first byte
};

// The position of the byte just before `offset` in `text`, found by counting
// lines (for a text that has no document).
TextPosition position_in(std::string_view text, std::size_t offset);

// Appends " at line L column C" for the byte just before `offset`.
std::string with_position(std::string text, TextPosition position);

// Parses one JSON text. Errors name the fault and its position, e.g.
// "expected `:` at line 1 column 6".
Result<JsonDocument> parse_json(std::string_view text);

}  // namespace shell::support
