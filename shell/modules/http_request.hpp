#pragma once

// Turns a page's request options into a transfer ready to run.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/modules/http_client.hpp"
#include "shell/modules/http_options.hpp"
#include "shell/modules/http_proxy.hpp"
#include "shell/modules/http_transfer.hpp"
#include "shell/support/result.hpp"
#include "shell/support/url.hpp"

namespace shell::modules {

// The URL with `query` form-urlencoded after any query it already has.
std::string url_with_query(const support::Url& url,
                           const std::vector<std::pair<std::string, std::string>>& query);

// Checks the method (upper-cased) and the headers, and sets up method, URL,
// timeout, body and headers on a transfer of `client`. Fails with "invalid
// HTTP method", "invalid header `{}` `{}`" (name, value), or the reason a form
// file could not be read.
support::Result<std::unique_ptr<HttpTransfer>> prepare_request(const HttpClient& client,
                                                               const RequestOptions& options,
                                                               const EnvLookup& env);

}  // namespace shell::modules
