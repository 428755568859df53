#pragma once

// Building blocks for script texts: values written into JavaScript source so
// that no value, whatever it holds, can end its literal early.

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace shell::bridge {

// Compact JSON text; invalid UTF-8 in strings becomes U+FFFD instead of failing.
std::string json_text(const nlohmann::ordered_json& value);

// A single-quoted JavaScript string literal holding `text`.
std::string js_string_literal(std::string_view text);

// `JSON.parse('<json>')`: the JSON text in a single-quoted literal with every
// backslash and single quote escaped. Engines parse this much faster than an
// object literal of the same size.
std::string json_parse_expression(std::string_view json);

// A JavaScript expression with the value of a JSON text produced by
// json_text(). Raw JSON is a valid expression, except that an object literal
// treats a "__proto__" key as the prototype, not as a property; such texts go
// through JSON.parse.
std::string json_value_expression(std::string json);

// Length in characters (code points) of valid UTF-8.
std::size_t utf8_length(std::string_view text);

}  // namespace shell::bridge
