/*
 * Derives a window's origin from its start address, checking the app's own origin first when one
 * is given.
 */
#include "shell/assets/window_origin.hpp"

#include "shell/support/url.hpp"

namespace shell::assets {

std::string window_origin_of(std::string_view start_address) {
  auto url = support::Url::parse(start_address);
  if (!url) return "null";
  std::string_view scheme = url->scheme();
  if (scheme == "data") return "null";
  if (scheme != "http" && scheme != "https") return "https://" + std::string(scheme) + ".localhost";
  // host() carries ":port" only when the port is not the scheme's default.
  return std::string(scheme) + "://" + url->host();
}

std::string window_origin_of(std::string_view start_address, std::string_view app_origin) {
  if (start_address.starts_with(app_origin)) {
    std::string_view rest = start_address.substr(app_origin.size());
    if (rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#')
      return std::string(app_origin);
  }
  return window_origin_of(start_address);
}

}  // namespace shell::assets
