#pragma once

// The answer to an HTTP request as the client wrote it before it wrote
// answers directly: the whole record as a document, with one JSON number per
// byte of a binary body and the body parsed with no bound on its nesting; its
// text by the JSON library's recursive dump(); then the reply script built
// from copies of that text. Kept as the reference that the direct writer must
// match byte for byte, and to measure what writing directly saves.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/bridge/reply_script.hpp"
#include "shell/modules/http_options.hpp"
#include "shell/modules/http_transfer.hpp"

namespace shell::testing {

// The record with its data as a document. Headers must be valid and a type 1
// body must be JSON.
nlohmann::ordered_json document_record(modules::ReceivedResponse response,
                                       modules::ResponseType type);

// The reply script of `value`, written through copies of dump()'s text.
std::string document_reply_script(std::uint32_t callback, const nlohmann::ordered_json& value,
                                  std::size_t max_parsed_length = bridge::kMaxParsedArgumentLength);

}  // namespace shell::testing
