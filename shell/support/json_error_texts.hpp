#pragma once

// The decoder's error texts. Pages receive them word for word, so they follow
// the conventions of the JSON readers pages' authors know:
//   invalid type: string "3", expected u32
//   invalid value: integer `-1`, expected u32
//   unknown field `x`, expected one of `a`, `b`, `c`
//   unknown variant `x`, expected `a` or `b`

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/support/json_value.hpp"

namespace shell::support {

// What a value is, as error texts name it: null, boolean `true`,
// integer `5`, floating point `1.5`, string "a", sequence, map.
std::string describe_json_value(const Json& value);

// A double as the texts show it: shortest round-trip digits, always with a
// decimal point or an exponent (1.0, 0.001, 1e300, 1.5e-7).
std::string format_json_float(double value);

// A string between double quotes, with quotes, backslashes and control
// characters escaped.
std::string quote_for_error(std::string_view text);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(const std::vector<std::string>& names);

std::string invalid_type_text(std::string_view unexpected, std::string_view expected);
std::string invalid_value_text(std::string_view unexpected, std::string_view expected);
std::string invalid_length_text(std::size_t length, std::string_view expected);
std::string missing_field_text(std::string_view field);
std::string duplicate_field_text(std::string_view field);
std::string unknown_field_text(std::string_view field, const std::vector<std::string>& expected);
std::string unknown_variant_text(std::string_view variant,
                                 const std::vector<std::string>& expected);
std::string untagged_mismatch_text(std::string_view union_name);

}  // namespace shell::support
