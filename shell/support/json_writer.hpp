#pragma once

// Compact JSON text of a value, written with a loop and a stack on the heap
// rather than by recursion, so that no value, however deeply it nests, can
// run a thread out of stack. The text is the JSON library's compact text
// (bytes in strings that are not UTF-8 come out as U+FFFD), except that a
// byte string is written as the array of its byte values: an answer can carry
// a body's bytes as they came, at one byte each, instead of a value per byte.

#include <string>
#include <string_view>

#include "shell/support/json_value.hpp"

namespace shell::support {

// Where the text goes, piece by piece.
class JsonTextOutput {
 public:
  virtual void append(std::string_view text) = 0;

 protected:
  ~JsonTextOutput() = default;
};

// Throws only what the output throws (std::bad_alloc when memory runs out).
void write_json_text(const Json& value, JsonTextOutput& out);

// Appends the text to `out`.
void append_json_text(const Json& value, std::string& out);

}  // namespace shell::support
