#pragma once

// Following redirects. libcurl is not left to do it because it keeps a custom
// method (PUT, DELETE, ...) where a 303 asks for GET; here the rules are the
// web's (the Fetch standard's), targets are resolved with the WHATWG URL
// parser, and credentials stay with the origin they were meant for.

#include <cstdint>
#include <optional>

#include "shell/modules/http_request.hpp"
#include "shell/modules/http_transfer.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

// After a response to `plan`: nothing when the response is the answer, else
// the next hop. A redirect beyond `max_redirections` (0: none are followed)
// fails with "Network Error: ", as does a target that is not http or https.
support::Result<std::optional<RequestPlan>> next_hop(const RequestPlan& plan,
                                                     const ReceivedResponse& response,
                                                     std::uint64_t max_redirections);

}  // namespace shell::modules
