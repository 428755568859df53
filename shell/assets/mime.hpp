#pragma once

// MIME types of served assets: a content-signature detector with a table of
// our own, and the extension table used when the content says nothing.

#include <optional>
#include <string_view>

namespace shell::assets {

// The type recognised from the leading bytes of `content` (HTML by its
// leading markup, common image, font, audio, video and archive signatures);
// nullopt when nothing matches.
std::optional<std::string_view> sniff_mime_type(std::string_view content);

// The type for the extension of `path`: the text after its last "." (the
// whole path when it has none), compared case-sensitively; "text/html" when
// the table has no entry.
std::string_view mime_type_for_extension(std::string_view path);

// The type served for `content` requested as `path`: what the content shows
// (unless the path names an SVG image, which the signatures would take for
// XML), else what the extension says.
std::string_view mime_type_of(std::string_view content, std::string_view path);

}  // namespace shell::assets
