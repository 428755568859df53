#pragma once

// IPv4 and IPv6 host addresses as the WHATWG URL Standard parses and
// serialises them. Internal to the URL parser.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/support/result.hpp"

namespace shell::support::url_detail {

using Ipv6Address = std::array<std::uint16_t, 8>;

// True when the last dot-separated label of a domain is a number, so that
// the domain must be read as an IPv4 address.
bool ends_in_a_number(std::string_view domain);

// Accepts every form the standard does: one to four parts, each decimal,
// octal ("0" prefix) or hexadecimal ("0x" prefix), the last filling the
// remaining bytes.
Result<std::uint32_t> parse_ipv4(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);

// `input` is the text between the brackets.
Result<Ipv6Address> parse_ipv6(std::string_view input);
// Without the brackets; the first longest run of two or more zero pieces is
// compressed to "::".
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace shell::support::url_detail
