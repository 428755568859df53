#pragma once

// Lossy UTF-8: text from bytes that may not be valid UTF-8.

#include <string>
#include <string_view>

namespace shell::assets {

// `bytes` with every maximal ill-formed subsequence replaced by U+FFFD, as
// the WHATWG Encoding Standard's UTF-8 decoder does.
std::string utf8_lossy(std::string_view bytes);

// Percent-decodes `text` and then makes the result valid UTF-8 as above.
std::string percent_decode_lossy(std::string_view text);

}  // namespace shell::assets
