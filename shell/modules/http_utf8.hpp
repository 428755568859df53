#pragma once

// UTF-8 validation that says where and how a text went wrong, in the words
// pages receive for a response header that is not UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace shell::modules {

// Nothing for valid UTF-8. Otherwise "invalid utf-8 sequence of N bytes from
// index I" (I: the first bad byte, N: the bytes of the maximal invalid
// sequence starting there) or "incomplete utf-8 byte sequence from index I"
// when the text ends inside a sequence.
std::optional<std::string> utf8_error(std::string_view bytes);

}  // namespace shell::modules
