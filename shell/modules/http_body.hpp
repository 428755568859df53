#pragma once

// What goes on the wire for each kind of request body.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/modules/http_options.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

struct EncodedBody {
  std::string bytes;
  std::optional<std::string> content_type;  // none: the body kind adds none
};

// Form file parts given as paths must have no ".." component and lie inside
// the file-system scope (glob patterns; empty refuses every path). Fails with
// "path not allowed on the configured scope: " and the path.
support::Result<void> check_form_paths(const Body& body, const std::vector<std::string>& fs_scope);

// Serialises the body. A form file part given as a path is read here; a read
// failure carries the operating system's description.
support::Result<EncodedBody> encode_body(const Body& body);

}  // namespace shell::modules
