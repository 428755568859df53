#pragma once

// The host parser of the WHATWG URL Standard: domains (through IDNA),
// IPv4, IPv6 and opaque hosts. Internal to the URL parser.

#include <string>
#include <string_view>

#include "shell/support/result.hpp"
#include "shell/support/url.hpp"

namespace shell::support::url_detail {

struct Host {
  Url::HostKind kind = Url::HostKind::kNone;
  std::string text;  // serialised: IPv6 in brackets, IPv4 dotted
};

// `input` is the host text as written in the URL. Opaque hosts are those of
// non-special schemes.
Result<Host> parse_host(std::string_view input, bool is_opaque);

// UTS #46 ToASCII with the flags the URL Standard uses (non-transitional,
// CheckBidi, CheckJoiners; no hyphen, STD3 or DNS length checks). Input is
// UTF-8.
Result<std::string> domain_to_ascii(std::string_view domain);

}  // namespace shell::support::url_detail
