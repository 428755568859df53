#pragma once

// Proxy settings from the environment. libcurl reads http_proxy, https_proxy,
// all_proxy and no_proxy (and their upper-case forms) itself, except
// HTTP_PROXY in upper case; this fills that one gap.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace shell::modules {

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

EnvLookup process_environment();

// The proxy to set explicitly for a request of `scheme` ("http", "https"), or
// nothing when libcurl's own lookup already finds the right one. Under CGI
// (REQUEST_METHOD set) HTTP_PROXY may come from a client's "Proxy:" request
// header, so it is not trusted there.
std::optional<std::string> explicit_proxy(std::string_view scheme, const EnvLookup& env);

}  // namespace shell::modules
