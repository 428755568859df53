#pragma once

// The record a page receives for a response: url, status, headers,
// rawHeaders and data, in that order. A binary body's data is a byte string,
// which support::write_json_text (and so every answer) writes as the array of
// its byte values; the library's own dump() would write it otherwise.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/modules/http_options.hpp"
#include "shell/modules/http_transfer.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

// Fails with the UTF-8 decoder's text for a header value that is not UTF-8,
// and with "Network Error: " for a body that type 1 cannot parse as JSON or
// that nests deeper than support::kJsonMaxDepth.
support::Result<nlohmann::ordered_json> response_record(ReceivedResponse response,
                                                        ResponseType type);

// The charset parameter of a Content-Type value, as written; nothing when
// there is none or the value is not a media type.
std::optional<std::string> content_type_charset(std::string_view content_type);

}  // namespace shell::modules
