#pragma once

// A page's request options turned into what goes on the wire: the plan of one
// hop of a request, and the transfer that sends it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/modules/http_client.hpp"
#include "shell/modules/http_options.hpp"
#include "shell/modules/http_proxy.hpp"
#include "shell/modules/http_transfer.hpp"
#include "shell/support/result.hpp"
#include "shell/support/url.hpp"

namespace shell::modules {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Later headers replace earlier ones of the same name, whatever the case.
void put_header(std::vector<HttpHeader>& headers, std::string name, std::string value);
void remove_header(std::vector<HttpHeader>& headers, std::string_view name);

struct RequestPlan {
  std::string method;  // an upper-case token
  support::Url url;    // with the page's query appended
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  // When the whole request, redirects included, must be over.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::uint64_t redirects = 0;  // followed so far
};

// The URL with `query` form-urlencoded after any query it already has.
std::string url_with_query(const support::Url& url,
                           const std::vector<std::pair<std::string, std::string>>& query);

// Checks the method (upper-cased) and the headers and serialises the body.
// Fails with "invalid HTTP method", "invalid header `{}` `{}`" (name, value),
// or the reason a form file could not be read.
support::Result<RequestPlan> plan_request(const RequestOptions& options);

// A transfer of `client` that sends the plan, through the proxy the
// environment or else the system's settings give.
support::Result<std::unique_ptr<HttpTransfer>> make_transfer(const HttpClient& client,
                                                             const RequestPlan& plan,
                                                             const EnvLookup& env,
                                                             const SystemProxyLookup& system_proxy);

}  // namespace shell::modules
