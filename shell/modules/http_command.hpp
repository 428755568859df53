#pragma once

// The HTTP module's commands as pages send them, decoded from JSON with the
// texts pages receive for malformed options.

#include <cstdint>
#include <optional>
#include <variant>

#include "shell/modules/http_options.hpp"
#include "shell/support/json.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

struct CreateClient {
  std::optional<ClientOptions> options;
};
struct DropClient {
  std::uint32_t client = 0;
};
struct HttpRequest {
  std::uint32_t client = 0;
  RequestOptions options;
};
using HttpCommand = std::variant<CreateClient, DropClient, HttpRequest>;

// Reads {"cmd": "createClient" | "dropClient" | "httpRequest", ...}.
support::Result<HttpCommand> decode_http_command(const support::JsonInput& message);

// The pieces, for tests and for other callers.
support::Result<Duration> decode_duration(const support::JsonInput& in);
support::Result<ClientOptions> decode_client_options(const support::JsonInput& in);
support::Result<RequestOptions> decode_request_options(const support::JsonInput& in);

}  // namespace shell::modules
