/*
 * Picks the proxy for one request by asking sources in a fixed order: an upper-case HTTP_PROXY
 * that must be handed over explicitly, then the variables libcurl reads by itself, then the
 * system's settings. choose_proxy runs this sequence and stops at the first source that decides;
 * the helpers split and match the system's proxy and bypass lists. Nothing is cached here, as
 * variables and settings come through lookup functions the caller passes in.
 */
#include "shell/modules/http_proxy.hpp"

#include <cstdlib>
#include <vector>

namespace shell::modules {

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The non-empty items of a list separated by any of `separators`.
std::vector<std::string_view> items(std::string_view list, std::string_view separators) {
  std::vector<std::string_view> out;
  while (!list.empty()) {
    const std::size_t end = list.find_first_of(separators);
    const std::string_view item = trimmed(list.substr(0, end));
    if (!item.empty()) out.push_back(item);
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return out;
}

bool set_and_not_empty(const EnvLookup& env, const char* name) {
  const auto value = env(name);
  return value && !value->empty();
}

// Whether libcurl finds a proxy for `scheme` in the environment itself.
bool environment_names_proxy(std::string_view scheme, const EnvLookup& env) {
  if (scheme == "http" && set_and_not_empty(env, "http_proxy")) return true;
  if (scheme == "https" &&
      (set_and_not_empty(env, "https_proxy") || set_and_not_empty(env, "HTTPS_PROXY"))) {
    return true;
  }
  return set_and_not_empty(env, "all_proxy") || set_and_not_empty(env, "ALL_PROXY");
}

// '*' stands for any run of characters; letters match in either case.
bool wildcard_match(std::string_view pattern, std::string_view text) {
  // star and resume remember the latest '*' and where the text it covers ends. On a mismatch that
  // '*' takes one more character and matching restarts behind it: with "*.ru" and "a.b.ru" the
  // first dot matches, 'r' fails against 'b', and the '*' grows until it covers "a.b".
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && lower(pattern[p]) == lower(text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool is_loopback(std::string_view host) {
  return host == "localhost" || host == "[::1]" || host.substr(0, 4) == "127.";
}

std::string default_port(std::string_view scheme) {
  return scheme == "https" ? "443" : "80";
}

}  // namespace

EnvLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::string> explicit_proxy(std::string_view scheme, const EnvLookup& env) {
  if (scheme != "http") return std::nullopt;
  // A set but empty http_proxy also stops here: HTTP_PROXY is then ignored, and choose_proxy goes
  // on to all_proxy and the system's settings.
  if (env("http_proxy")) return std::nullopt;
  if (env("REQUEST_METHOD")) return std::nullopt;
  auto upper = env("HTTP_PROXY");
  if (!upper || upper->empty()) return std::nullopt;
  return upper;
}

std::string system_proxy_for(std::string_view server, std::string_view scheme) {
  std::string for_all, socks;
  for (std::string_view entry : items(server, ";")) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // One proxy for every scheme, when no entry names its scheme.
      if (for_all.empty()) for_all = std::string(entry);
      continue;
    }
    const std::string name = lowered(trimmed(entry.substr(0, equals)));
    const std::string_view proxy = trimmed(entry.substr(equals + 1));
    if (proxy.empty()) continue;
    if (name == scheme) return std::string(proxy);
    if (name == "socks" && socks.empty()) {
      socks = proxy.find("://") == std::string_view::npos ? "socks4://" + std::string(proxy)
                                                          : std::string(proxy);
    }
  }
  if (!for_all.empty()) return for_all;
  return socks;
}

bool bypasses_proxy(std::string_view bypass, const support::Url& url) {
  const std::string host = url.hostname();
  const std::string_view scheme = url.scheme();
  // The URL parser drops a scheme's default port, so it is filled in for entries such as
  // "host:443" to match.
  const std::string port = url.port().empty() ? default_port(scheme) : url.port();
  bool loopback_direct = true;
  bool matched = false;
  for (std::string_view entry : items(bypass, "; \t")) {
    // This lifts only the built-in rule applied at the end: with "<-loopback>;localhost",
    // localhost still goes direct through its own entry.
    if (entry == "<-loopback>") {
      loopback_direct = false;
      continue;
    }
    if (entry == "<local>") {
      // An IPv6 address such as "[fe80::1]" has no dot either; the bracket test keeps it from
      // passing as a local name.
      if (host.find('.') == std::string::npos && host.front() != '[') matched = true;
      continue;
    }
    std::string_view pattern = entry;
    // An entry may name a scheme ("https://*.example.ru") and a port.
    if (const std::size_t at = pattern.find("://"); at != std::string_view::npos) {
      if (lowered(pattern.substr(0, at)) != scheme) continue;
      pattern.remove_prefix(at + 3);
    }
    const std::size_t colon = pattern.rfind(':');
    const std::size_t bracket = pattern.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      if (!wildcard_match(pattern.substr(colon + 1), port)) continue;
      pattern = pattern.substr(0, colon);
    }
    if (wildcard_match(pattern, host)) matched = true;
  }
  return matched || (loopback_direct && is_loopback(host));
}

std::optional<std::string> choose_proxy(const support::Url& url, const EnvLookup& env,
                                        const SystemProxyLookup& system) {
  const std::string_view scheme = url.scheme();
  if (auto proxy = explicit_proxy(scheme, env)) return proxy;
  // A variable that libcurl will use outranks the system's settings, so those are not even read.
  // `system` is empty on platforms without such settings, and calling an empty std::function would
  // throw.
  if (environment_names_proxy(scheme, env) || !system) return std::nullopt;
  const std::optional<SystemProxySettings> settings = system();
  if (!settings || !settings->enabled) return std::nullopt;
  std::string proxy = system_proxy_for(settings->server, scheme);
  if (proxy.empty() || bypasses_proxy(settings->bypass, url)) return std::string();
  return proxy;
}

}  // namespace shell::modules
