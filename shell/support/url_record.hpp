#pragma once

// The URL record the parser works on, before it is serialised into a Url.
// Internal to the URL parser.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/support/result.hpp"
#include "shell/support/url.hpp"
#include "shell/support/url_host.hpp"

namespace shell::support {

namespace url_detail {

struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  Host host;  // kind kNone: no host
  std::optional<std::uint16_t> port;
  // An opaque path as is; otherwise every segment with a leading "/", so
  // "" is the empty list and "/" the list of one empty segment.
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace url_detail

// Turns records into Url values and back; the one friend of Url.
class UrlParser {
 public:
  static Result<Url> parse(std::string_view input, const Url* base);
  static Result<Url> build(const url_detail::UrlRecord& record);
  static url_detail::UrlRecord record_of(const Url& url);
};

}  // namespace shell::support
