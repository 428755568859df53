/*
 * Picks the MIME type to serve an asset with, preferring the leading bytes to the file name.
 * mime_type_of() tries HTML markup, then an XML declaration, then the signature table, and turns
 * to the extension table when nothing matches or the path ends in ".svg". The tables are constexpr
 * and there is no mutable state. The returned types are views of string literals, so they stay
 * valid after `content` and `path` are gone.
 */
#include "shell/assets/mime.hpp"

#include <array>

namespace shell::assets {

namespace {

// A byte pattern at a fixed offset; '?' in `mask` accepts any byte there.
struct Signature {
  std::size_t offset;
  std::string_view pattern;
  // When given, it must be as long as `pattern`, since matches() indexes both with the same i.
  std::string_view mask;  // empty: every byte must match
  std::string_view type;
};

using namespace std::string_view_literals;

// Scanned from the top, and the first match wins. The sv suffix keeps embedded NULs: "\0asm"sv has
// four bytes, while a view made from the plain literal would be empty.
constexpr std::array kSignatures = {
    Signature{0, "%PDF-"sv, {}, "application/pdf"sv},
    Signature{0, "\x89PNG\r\n\x1a\n"sv, {}, "image/png"sv},
    Signature{0, "GIF87a"sv, {}, "image/gif"sv},
    Signature{0, "GIF89a"sv, {}, "image/gif"sv},
    Signature{0, "\xff\xd8\xff"sv, {}, "image/jpeg"sv},
    Signature{0, "RIFF....WEBPVP"sv, "xxxx????xxxxxx"sv, "image/webp"sv},
    Signature{0, "RIFF....WAVE"sv, "xxxx????xxxx"sv, "audio/wav"sv},
    Signature{0, "\0\0\1\0"sv, {}, "image/vnd.microsoft.icon"sv},
    Signature{0, "BM"sv, {}, "image/bmp"sv},
    Signature{0, "\0asm"sv, {}, "application/wasm"sv},
    Signature{0, "wOFF"sv, {}, "font/woff"sv},
    Signature{0, "wOF2"sv, {}, "font/woff2"sv},
    Signature{0, "OggS\0"sv, {}, "application/ogg"sv},
    Signature{0, "fLaC"sv, {}, "audio/flac"sv},
    Signature{0, "ID3"sv, {}, "audio/mpeg"sv},
    Signature{0, "\x1a\x45\xdf\xa3"sv, {}, "video/webm"sv},
    Signature{4, "ftyp"sv, {}, "video/mp4"sv},
    Signature{0, "PK\x03\x04"sv, {}, "application/zip"sv},
    Signature{0, "\x1f\x8b\x08"sv, {}, "application/gzip"sv},
};

bool matches(std::string_view content, const Signature& s) {
  // Keeps the indexing below in bounds: "ftyp" at offset 4 needs at least 4 + 4 = 8 bytes.
  if (content.size() < s.offset + s.pattern.size()) return false;
  for (std::size_t i = 0; i < s.pattern.size(); ++i) {
    // In the RIFF entries this skips bytes 4 to 7, the chunk size, which varies by file; the dots
    // in those patterns are placeholders.
    if (!s.mask.empty() && s.mask[i] == '?') continue;
    if (content[s.offset + i] != s.pattern[i]) return false;
  }
  return true;
}

// Markup that opens an HTML document, matched without regard to ASCII case
// after leading white space and followed by a space or ">".
constexpr std::array kHtmlOpeners = {
    "<!DOCTYPE HTML"sv,
    "<HTML"sv,
    "<HEAD"sv,
    "<SCRIPT"sv,
    "<IFRAME"sv,
    "<H1"sv,
    "<DIV"sv,
    "<FONT"sv,
    "<TABLE"sv,
    "<A"sv,
    "<STYLE"sv,
    "<TITLE"sv,
    "<B"sv,
    "<BODY"sv,
    "<BR"sv,
    "<P"sv,
    "<!--"sv,
};

char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only `text` is folded, so a lower-case letter in `upper_prefix` could never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view upper_prefix) {
  if (text.size() < upper_prefix.size()) return false;
  for (std::size_t i = 0; i < upper_prefix.size(); ++i) {
    if (ascii_upper(text[i]) != upper_prefix[i]) return false;
  }
  return true;
}

std::string_view skip_leading_whitespace(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\f' || text[i] == '\r'))
    ++i;
  // i is at most text.size(), so empty or blank input yields an empty view and substr() does not
  // throw.
  return text.substr(i);
}

bool is_html(std::string_view content) {
  std::string_view text = skip_leading_whitespace(content);
  for (std::string_view opener : kHtmlOpeners) {
    if (!starts_with_ignoring_case(text, opener)) continue;
    // The next character must end the name. "<body>" first meets "<B", fails here on "o", and the
    // loop has to go on until "<BODY" accepts it.
    if (text.size() > opener.size() && (text[opener.size()] == ' ' || text[opener.size()] == '>'))
      return true;
  }
  return false;
}

struct ExtensionType {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensions = {
    ExtensionType{"bin"sv, "application/octet-stream"sv},
    ExtensionType{"css"sv, "text/css"sv},
    ExtensionType{"less"sv, "text/css"sv},
    ExtensionType{"sass"sv, "text/css"sv},
    ExtensionType{"styl"sv, "text/css"sv},
    ExtensionType{"csv"sv, "text/csv"sv},
    ExtensionType{"html"sv, "text/html"sv},
    ExtensionType{"ico"sv, "image/vnd.microsoft.icon"sv},
    ExtensionType{"js"sv, "text/javascript"sv},
    ExtensionType{"mjs"sv, "text/javascript"sv},
    ExtensionType{"json"sv, "application/json"sv},
    ExtensionType{"jsonld"sv, "application/ld+json"sv},
    ExtensionType{"mp4"sv, "video/mp4"sv},
    ExtensionType{"rtf"sv, "application/rtf"sv},
    ExtensionType{"svg"sv, "image/svg+xml"sv},
    ExtensionType{"txt"sv, "text/plain"sv},
};

}  // namespace

std::optional<std::string_view> sniff_mime_type(std::string_view content) {
  if (is_html(content)) return "text/html"sv;
  // Needs no delimiter after the prefix, and comes after the HTML test, so XHTML that opens with
  // an XML declaration is "text/xml".
  if (starts_with_ignoring_case(skip_leading_whitespace(content), "<?XML"sv)) return "text/xml"sv;
  for (const Signature& signature : kSignatures) {
    if (matches(content, signature)) return signature.type;
  }
  return std::nullopt;
}

std::string_view mime_type_for_extension(std::string_view path) {
  std::size_t dot = path.rfind('.');
  // "app.min.js" gives "js"; a path ending in "." gives an empty extension, which has no entry.
  std::string_view extension = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const ExtensionType& entry : kExtensions) {
    if (entry.extension == extension) return entry.type;
  }
  return "text/html"sv;
}

std::string_view mime_type_of(std::string_view content, std::string_view path) {
  // Case-sensitive, so "logo.SVG" is still sniffed.
  if (!path.ends_with(".svg")) {
    std::optional<std::string_view> sniffed = sniff_mime_type(content);
    if (sniffed && *sniffed != "text/plain") return *sniffed;
  }
  return mime_type_for_extension(path);
}

}  // namespace shell::assets
