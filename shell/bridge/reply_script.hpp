#pragma once

// Scripts that answer a page's call: the reply script calls the page's
// one-shot callback `_<n>` with the answer, or warns in the page's console
// when the callback is gone (the page was reloaded meanwhile).

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace shell::bridge {

// Largest argument text the JSON.parse form is used for: an engine's longest
// string is 2^30 - 3 characters on some platforms.
inline constexpr std::size_t kMaxParsedArgumentLength = (std::size_t{1} << 30) - 3;

// Large arrays and objects are handed over as JSON.parse('...'), which engines
// parse much faster than the equivalent object literal.
inline constexpr std::size_t kParsedArgumentThreshold = 10240;

// The argument expression for the JSON text `json`.
std::string reply_argument(std::string json,
                           std::size_t max_parsed_length = kMaxParsedArgumentLength);

// Calls callback `callback` with `value` (success and error answers alike; the
// caller picks the success or the error callback number). The value is
// written by support::write_json_text, so a byte string arrives as the array
// of its byte values.
std::string reply_script(std::uint32_t callback, const nlohmann::ordered_json& value,
                         std::size_t max_parsed_length = kMaxParsedArgumentLength);

// Shows why a page's message was not understood: console.error("JSON error: ...").
std::string json_error_script(const std::string& description);

}  // namespace shell::bridge
