#pragma once

// Decoding text by the labels of the WHATWG Encoding Standard, as HTTP
// responses declare them in their charset parameter.

#include <optional>
#include <string>
#include <string_view>

namespace shell::support {

// The canonical name ("UTF-8", "windows-1251", "UTF-16LE", "replacement",
// ...) of the encoding a label stands for, after trimming ASCII whitespace
// and ASCII-lowercasing; nothing for a label the standard does not know.
std::optional<std::string> encoding_for_label(std::string_view label);

// Decodes `bytes` to UTF-8 text. `encoding` is a label (every canonical name
// is one too); anything else means UTF-8. A byte-order mark
// at the start overrides the encoding and is removed: EF BB BF is UTF-8, FF FE
// UTF-16LE, FE FF UTF-16BE. Malformed input becomes U+FFFD; the "replacement"
// encoding gives a single U+FFFD for any non-empty input. The result is always
// well-formed UTF-8.
std::string decode_text(std::string_view bytes, std::string_view encoding);

}  // namespace shell::support
