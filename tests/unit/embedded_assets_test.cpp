/*
 * Checks the files built into the program: which keys exist, that their line ends are CRLF, that
 * the script's hash fits its stored bytes, and that both are served with the right media type. The
 * tests read the assets through one small lookup helper, and further helpers recompute the hash
 * and reduce an SVG to a comparable form. The last test also ties the window icon to the logo
 * drawn in the loader page.
 */
#include "shell/assets/embedded_assets.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/assets/app_protocol.hpp"

namespace {

using shell::assets::embedded_assets;

// The origin comes from a macro set when the test is built; it has to equal the one written into
// main.js, or the appURL check fails.
const std::string kPlayerAddress = std::string(TIVALONA_TEST_PLAYER_ORIGIN) + "/webplayer/";

// A missing key gives an empty string, so the text searches in the tests fail with a message
// instead of reading an empty optional.
std::string asset(std::string_view key) {
  auto bytes = embedded_assets().get(key);
  return bytes ? *bytes : std::string();
}

// Both directions are checked: \n needs \r before it, and \r needs \n after it. So "a\r\nb"
// passes, while "a\nb", "a\rb" and a text ending in \r fail. A text without line ends passes.
bool has_only_crlf_line_ends(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
  }
  return true;
}

std::string sha256_base64(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  // The 32 digest bytes become 44 base64 characters, and EVP_EncodeBlock writes a zero byte after
  // them, so the buffer must hold at least 45. Its return value leaves out that zero and cuts the
  // string to 44.
  std::string out(64, '\0');
  out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                      digest, static_cast<int>(size))));
  return out;
}

// The <svg> element with line ends and indentation dropped.
std::string logo_of(std::string_view document) {
  std::size_t start = document.find("<svg");
  std::size_t end = document.find("</svg>");
  if (start == std::string_view::npos || end == std::string_view::npos) return {};
  // The 6 is the length of "</svg>", which keeps the closing tag in the copy.
  std::istringstream lines(std::string(document.substr(start, end + 6 - start)));
  std::string line;
  std::string out;
  while (std::getline(lines, line)) {
    // A blank line has no first character and adds nothing. Lines are joined without a space, so
    // where a line breaks still matters: "a b" on one line differs from "a" and "b" on two.
    std::size_t first = line.find_first_not_of(" \t\r");
    if (first != std::string::npos)
      out += line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
  }
  return out;
}

TEST(EmbeddedAssetsTest, HoldsTheLoaderPageAndItsScript) {
  EXPECT_EQ(embedded_assets().keys(), (std::vector<std::string_view>{"/loader.html", "/main.js"}));

  std::string page = asset("/loader.html");
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\r\n<html lang=\"ru\">\r\n"));
  EXPECT_TRUE(has_only_crlf_line_ends(page));
  EXPECT_NE(page.find("<title>Vozuzave</title>"), std::string::npos);
  EXPECT_NE(page.find("href=\"data:;base64,iVBORw0KGgo=\""), std::string::npos);
  EXPECT_NE(page.find("<script src=\"main.js\"></script>\r\n  </head>"), std::string::npos);
  EXPECT_NE(page.find("<h3>Загрузка...</h3>"), std::string::npos);

  std::string script = asset("/main.js");
  EXPECT_TRUE(has_only_crlf_line_ends(script));
  EXPECT_NE(script.find("const appURL = \"" + kPlayerAddress + "\";"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos) << "placeholder left in the script";
}

TEST(EmbeddedAssetsTest, HashesTheScriptAsStored) {
  const auto& hashes = embedded_assets().global_hashes();
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, shell::assets::HashKind::kScript);
  // The hash is taken afresh from the stored bytes, so one computed before the line ends or the
  // address were put in would not match.
  EXPECT_EQ(hashes[0].value, "'sha256-" + sha256_base64(asset("/main.js")) + "'");
  EXPECT_TRUE(embedded_assets().page_hashes("/loader.html").empty());
}

TEST(EmbeddedAssetsTest, ServesBothAssetsWithTheirTypes) {
  shell::assets::AppProtocolSettings settings;
  auto page = shell::assets::handle_app_request(embedded_assets(), settings,
                                                "tivalona://localhost/loader.html", "null");
  auto script = shell::assets::handle_app_request(embedded_assets(), settings,
                                                  "tivalona://localhost/main.js", "null");
  ASSERT_TRUE(page && script);
  // The media type is read from the first header, so it has to stay in front.
  EXPECT_EQ(page->headers.front().second, "text/html");
  EXPECT_EQ(script->headers.front().second, "text/javascript");
}

TEST(EmbeddedAssetsTest, IconIsTheLogoOfTheLoaderPage) {
  shell::runtime::IconPixels icon = shell::assets::default_window_icon();
  ASSERT_EQ(icon.width, 256u);
  ASSERT_EQ(icon.height, 256u);
  // Pixels are stored row by row, four bytes each with alpha last: (128, 128) is at (128 * 256 +
  // 128) * 4 + 3 = 131587.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 256 + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);  // transparent around the round artwork
  EXPECT_EQ(alpha(128, 128), 255);

  std::ifstream file(TIVALONA_SOURCE_DIR "/resources/icon.svg");
  ASSERT_TRUE(file);
  std::stringstream svg;
  svg << file.rdbuf();
  EXPECT_EQ(logo_of(svg.str()), logo_of(asset("/loader.html")))
      << "resources/icon.svg is out of date: run resources/make-icons";
}

}  // namespace
