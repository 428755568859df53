/*
 * Checks asset key normalisation, store lookup by such keys, and Brotli decoding that either
 * returns the text or an empty optional. The store cases run against a store built from a fixture
 * filled in memory, and the Brotli cases compress their own input first.
 */
#include "shell/assets/asset_store.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell/assets/brotli.hpp"
#include "tests/support/asset_fixture.hpp"

namespace {

using shell::assets::normalize_asset_key;

TEST(AssetKeyTest, NormalisesSeparatorsWithoutResolvingParents) {
  // Backslashes and repeated slashes collapse to one slash and "." segments vanish, but ".." stays
  // as an ordinary segment, so "a/../b" becomes "/a/../b" and not "/b".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"loader.html", "/loader.html"},
      {"/loader.html", "/loader.html"},
      {"sub\\\\page.html", "/sub/page.html"},
      {"a/../b", "/a/../b"},
      {"./a/./b/", "/a/b"},
      {"//a//b//", "/a/b"},
      {"", "/"},
      {"/", "/"},
      {".", "/"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(normalize_asset_key(path), key) << path;
}

TEST(AssetStoreTest, LooksUpByNormalisedKeyCaseSensitively) {
  shell::test::AssetFixture fixture;
  fixture.add("/sub/page.html", "<p>page</p>")
      .add_page_hash("/sub/page.html", shell::assets::HashKind::kStyle, "'sha256-x='");
  auto store = fixture.store();
  EXPECT_EQ(store.get("sub\\page.html"), "<p>page</p>");
  EXPECT_EQ(store.get("/sub//page.html"), "<p>page</p>");
  EXPECT_FALSE(store.get("/Sub/page.html"));
  // Because ".." is kept, this key differs from the stored "/sub/page.html" and finds nothing.
  EXPECT_FALSE(store.get("/sub/../sub/page.html"));
  ASSERT_EQ(store.page_hashes("sub/page.html").size(), 1u);
  EXPECT_TRUE(store.page_hashes("/other.html").empty());
}

TEST(BrotliTest, DecodesAcrossManyChunksAndRejectsDamagedStreams) {
  std::string content;
  // The numbers run 0, 7919, 5831 and so on, repeating only after 10007 entries, so the text stays
  // varied and compresses to a sizeable stream.
  for (int i = 0; content.size() < 50000; ++i) content += std::to_string(i * 7919 % 10007) + ",";
  std::string compressed = shell::test::brotli_compress(content);
  EXPECT_EQ(shell::assets::brotli_decode(compressed), content);
  EXPECT_EQ(shell::assets::brotli_decode(shell::test::brotli_compress("")), "");

  EXPECT_FALSE(shell::assets::brotli_decode(compressed.substr(0, compressed.size() / 2)));
  EXPECT_FALSE(shell::assets::brotli_decode(compressed + "trailing"));
  EXPECT_FALSE(shell::assets::brotli_decode(""));
  std::string damaged = compressed;
  // A changed byte may still decode to something, so the check only demands that the result is not
  // the original text.
  damaged[damaged.size() / 3] ^= 0x5a;
  auto decoded = shell::assets::brotli_decode(damaged);
  EXPECT_NE(decoded, content);
}

}  // namespace
