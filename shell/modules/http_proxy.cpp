#include "shell/modules/http_proxy.hpp"

#include <cstdlib>

namespace shell::modules {

EnvLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

std::optional<std::string> explicit_proxy(std::string_view scheme, const EnvLookup& env) {
  if (scheme != "http") return std::nullopt;
  if (env("http_proxy")) return std::nullopt;
  if (env("REQUEST_METHOD")) return std::nullopt;
  auto upper = env("HTTP_PROXY");
  if (!upper || upper->empty()) return std::nullopt;
  return upper;
}

}  // namespace shell::modules
