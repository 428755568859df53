#pragma once

// The JSON value type of the program. Objects keep their members in insertion
// order, so answers are written out in the order their fields were set.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/support/result.hpp"

namespace shell::support {

using Json = nlohmann::ordered_json;

// Nesting deeper than this is refused wherever JSON text comes in, so that
// hostile text can exhaust neither a stack nor the page's engine. Pages'
// messages and the bodies they fetch nest a few levels. The walks that still
// recurse (parsing a message, decoding and copying it) take under 100 KiB of
// stack at this depth; every thread has 1 MiB or more.
inline constexpr int kJsonMaxDepth = 128;

// Compact JSON text of a value (see json_writer.hpp). Bytes in strings that
// are not UTF-8 come out as U+FFFD; the only failure left is running out of
// memory, reported as text.
Result<std::string> to_json_text(const Json& value);

// Parses one JSON text of any size into a value, without the positions a
// JsonDocument keeps for every part (bodies, not messages). Nesting deeper
// than kJsonMaxDepth fails with "recursion limit exceeded at line L column
// C"; any other fault with the JSON library's description of it.
Result<Json> parse_json_value(std::string_view text);

}  // namespace shell::support
