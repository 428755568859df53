#pragma once

// URLs as the WHATWG URL Standard defines them: the basic URL parser, the
// serialiser, origins and the getters of the URL API. Also the
// application/x-www-form-urlencoded serialiser and lossy percent-decoding.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/support/result.hpp"

namespace shell::support {

class Url {
 public:
  enum class HostKind { kNone, kEmpty, kDomain, kIpv4, kIpv6, kOpaque };

  // Parses `input` against an optional base. Failures carry a short text
  // ("relative URL without a base", "invalid port number", ...).
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // The serialisation (href).
  const std::string& href() const { return href_; }

  // Getters of the URL API, exactly as a browser's URL object returns them.
  std::string protocol() const;  // "https:"
  std::string username() const;
  std::string password() const;
  std::string host() const;      // hostname plus ":port" when a port is set
  std::string hostname() const;  // IPv6 in brackets
  std::string port() const;      // "" when absent or default
  std::string pathname() const;
  std::string search() const;  // "" or "?..."
  std::string hash() const;    // "" or "#..."

  // Serialised origin: "scheme://host[:port]" for tuple origins, "null" for
  // opaque ones.
  std::string origin() const;

  std::string_view scheme() const;  // without ":"
  HostKind host_kind() const { return host_kind_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  // The serialisation and where each component lies in it; filled by the
  // parser. Absent credentials are empty ranges.
  std::string href_;
  std::uint32_t scheme_end_ = 0;  // index of ':'
  std::uint32_t username_start_ = 0;
  std::uint32_t username_end_ = 0;
  std::uint32_t password_start_ = 0;
  std::uint32_t password_end_ = 0;
  std::uint32_t host_start_ = 0;
  std::uint32_t host_end_ = 0;
  std::uint32_t path_start_ = 0;                 // after any "/." guard
  std::optional<std::uint32_t> query_start_;     // index of '?'
  std::optional<std::uint32_t> fragment_start_;  // index of '#'
  std::optional<std::uint16_t> port_;
  HostKind host_kind_ = HostKind::kNone;
  bool opaque_path_ = false;

  std::string_view slice(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(href_).substr(begin, end - begin);
  }
  std::uint32_t path_end() const;

  friend class UrlParser;
};

// application/x-www-form-urlencoded serialisation of name/value pairs
// (space as "+").
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// Percent-decodes `text`; byte sequences that are not valid UTF-8 become
// U+FFFD in the result.
std::string percent_decode_lossy(std::string_view text);

}  // namespace shell::support
