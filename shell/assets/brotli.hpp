#pragma once

// Decoding of the Brotli format (RFC 7932) for the embedded assets.

#include <optional>
#include <string>
#include <string_view>

namespace shell::assets {

// Decodes one complete Brotli stream; nullopt when the data is damaged,
// truncated, or followed by trailing bytes.
std::optional<std::string> brotli_decode(std::string_view compressed);

}  // namespace shell::assets
