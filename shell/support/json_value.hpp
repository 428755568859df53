#pragma once

// The JSON value type of the program. Objects keep their members in insertion
// order, so answers are written out in the order their fields were set.

#include <string>

#include <nlohmann/json.hpp>

#include "shell/support/result.hpp"

namespace shell::support {

using Json = nlohmann::ordered_json;

// Compact JSON text of a value. Bytes in strings that are not UTF-8 come out
// as U+FFFD; the only failure left is running out of memory, reported as text.
Result<std::string> to_json_text(const Json& value);

}  // namespace shell::support
