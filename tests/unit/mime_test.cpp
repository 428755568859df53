/*
 * Checks how a MIME type is found from leading bytes, from a path's extension, and from the two
 * together. Sniffing may give no result, while the extension lookup falls back to text/html. The
 * combined call lets recognised content win, except for an .svg path.
 */
#include "shell/assets/mime.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_view_literals;

TEST(MimeTest, SniffsHtmlByLeadingMarkup) {
  // Leading white space and letter case do not matter, but the markup must come first: the script
  // that only quotes "<html>" is not HTML.
  const std::pair<std::string_view, bool> cases[] = {
      {"<!DOCTYPE html>\r\n<html>", true},
      {"  \r\n\t<!doctype HTML>", true},
      {"<html lang=\"ru\">", true},
      {"<p>text</p>", true},
      {"<!-- note -->", true},
      {"<pre>text</pre>", false},  // "<P" must be followed by a space or ">"
      {"<!DOCTYPE htmlx>", false},
      {"const x = \"<html>\";", false},
      {"", false},
  };
  for (const auto& [content, html] : cases) {
    auto type = shell::assets::sniff_mime_type(content);
    // No result also compares unequal to text/html, so unrecognised and empty content both count
    // as false.
    EXPECT_EQ(type == "text/html"sv, html) << content;
  }
}

TEST(MimeTest, SniffsBinarySignatures) {
  // The sv suffix keeps embedded NUL bytes. Without it the icon signature, which starts with one,
  // would become an empty view.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"\x89PNG\r\n\x1a\n...."sv, "image/png"},
      {"GIF89a..", "image/gif"},
      {"\xff\xd8\xff\xe0", "image/jpeg"},
      {"RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"\0\0\1\0\1\0"sv, "image/vnd.microsoft.icon"},
      {"wOF2....", "font/woff2"},
      {"\0\0\0\030ftypmp42"sv, "video/mp4"},
      {"%PDF-1.7", "application/pdf"},
      {"<?xml version=\"1.0\"?><svg/>", "text/xml"},
  };
  for (const auto& [content, type] : cases) {
    EXPECT_EQ(shell::assets::sniff_mime_type(content), type) << type;
  }
  // RIFF alone is only a container mark; without the WEBP part there is no type.
  EXPECT_FALSE(shell::assets::sniff_mime_type("RIFF"));
  EXPECT_FALSE(shell::assets::sniff_mime_type("function f() {}"));
}

TEST(MimeTest, MapsExtensionsCaseSensitively) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"main.js", "text/javascript"},
      {"a/b.mjs", "text/javascript"},
      {"style.less", "text/css"},
      {"data.jsonld", "application/ld+json"},
      {"favicon.ico", "image/vnd.microsoft.icon"},
      {"blob.bin", "application/octet-stream"},
      {"MAIN.JS", "text/html"},
      {"loader", "text/html"},
      {"archive.tar.gz", "text/html"},
      {"txt", "text/plain"},  // no dot: the whole path
  };
  // MAIN.JS and archive.tar.gz both end in the fallback, as only the last extension counts and
  // only in lower case.
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(shell::assets::mime_type_for_extension(path), type) << path;
  }
}

TEST(MimeTest, ContentFirstExceptForSvg) {
  EXPECT_EQ(shell::assets::mime_type_of("<!DOCTYPE html>", "loader"), "text/html");
  EXPECT_EQ(shell::assets::mime_type_of("<html>", "page.js"), "text/html");
  EXPECT_EQ(shell::assets::mime_type_of("let a;", "main.js"), "text/javascript");
  EXPECT_EQ(shell::assets::mime_type_of("<?xml version=\"1.0\"?><svg/>", "logo.svg"),
            "image/svg+xml");
  // This content sniffs as HTML, yet the path decides.
  EXPECT_EQ(shell::assets::mime_type_of("<p>svg</p>", "logo.svg"), "image/svg+xml");
}

}  // namespace
