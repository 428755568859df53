#pragma once

// Percent-encoding sets of the WHATWG URL Standard and the byte-level
// encoders and decoders built on them. Internal to the URL parser.

#include <string>
#include <string_view>

#include "shell/support/utf8.hpp"

namespace shell::support::url_detail {

enum class EncodeSet : unsigned char {
  kC0Control = 1,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `byte` to `out`, as "%XX" when it is in `set`.
void append_encoded(std::string& out, unsigned char byte, EncodeSet set);
void append_encoded(std::string& out, std::string_view bytes, EncodeSet set);

// Percent-decodes to bytes: "%XX" with two hex digits becomes that byte,
// every other byte stays as it is.
std::string percent_decode(std::string_view text);

using support::utf8_decode_lossy;

bool is_ascii_hex_digit(char c);
int hex_value(char c);

}  // namespace shell::support::url_detail
