#pragma once

// Which proxy a request goes through: the proxy environment variables first
// (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY, NO_PROXY, in upper or lower case),
// else the current user's proxy settings of the system where it has them
// (Windows: the Internet Settings ProxyEnable, ProxyServer, ProxyOverride),
// else none. libcurl reads the environment itself, except HTTP_PROXY in
// upper case; this fills that gap and adds the system's settings.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/support/url.hpp"

namespace shell::modules {

// Reads one environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

EnvLookup process_environment();

// The proxy to set explicitly for a request of `scheme` ("http", "https"), or
// nothing when libcurl's own lookup already finds the right one. Under CGI
// (REQUEST_METHOD set) HTTP_PROXY may come from a client's "Proxy:" request
// header, so it is not trusted there.
std::optional<std::string> explicit_proxy(std::string_view scheme, const EnvLookup& env);

// The user's proxy settings as the system keeps them.
struct SystemProxySettings {
  bool enabled = false;
  // "host:port" for every scheme, or per scheme:
  // "http=host:port;https=host:port;socks=host:port".
  std::string server;
  // Hosts reached directly: "*.example.ru;10.*;<local>".
  std::string bypass;
};

// Reads the settings anew on each call (a change applies to the next
// request); nothing where the system keeps none for programs to follow.
using SystemProxyLookup = std::function<std::optional<SystemProxySettings>()>;

SystemProxyLookup system_proxy_settings();

// The proxy for one request to `url`: nothing leaves it to libcurl (the
// environment, or no proxy); "" goes direct; any other text is the proxy.
std::optional<std::string> choose_proxy(const support::Url& url, const EnvLookup& env,
                                        const SystemProxyLookup& system);

// The system's proxy for `scheme` from a ProxyServer text ("" when it names
// none for the scheme).
std::string system_proxy_for(std::string_view server, std::string_view scheme);

// Whether a ProxyOverride list sends `url` past the proxy. As on Windows,
// loopback addresses always go direct unless the list says "<-loopback>";
// "<local>" covers host names without a dot.
bool bypasses_proxy(std::string_view bypass, const support::Url& url);

}  // namespace shell::modules
