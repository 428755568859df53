#pragma once

// The HTTP grammar's checks on what a page or a server gives as a method or
// a header.

#include <string_view>

namespace shell::modules {

// A token: one or more of the characters HTTP allows in methods and header
// names.
bool is_http_token(std::string_view text);

// A header value HTTP can carry: no control characters but tab, and no DEL.
// Bytes from 0x80 up pass, as they do in other clients.
bool is_header_value(std::string_view text);

}  // namespace shell::modules
