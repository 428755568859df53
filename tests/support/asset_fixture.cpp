/*
 * Copies each text a test adds into a buffer the fixture owns and records views of those copies in
 * lists of entries and hashes. store() then builds an asset store from the lists, so callers may
 * pass temporaries and chain the add calls.
 */
#include "tests/support/asset_fixture.hpp"

#include <brotli/encode.h>

#include <cstdint>
#include <stdexcept>

namespace shell::test {

std::string brotli_compress(std::string_view data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  // In: the room in `out`, a worst-case bound. Out: the length really written, to which the string
  // is then cut.
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::string_view AssetFixture::keep(std::string_view text) {
  // Growing a deque at its end moves no element, so earlier views stay valid, even those of short
  // strings held inside the string object.
  return buffers_.emplace_back(text);
}

AssetFixture& AssetFixture::add(std::string_view key, std::string_view content) {
  return add_raw(key, brotli_compress(content));
}

AssetFixture& AssetFixture::add_raw(std::string_view key, std::string_view data) {
  entries_.push_back({keep(key), keep(data)});
  return *this;
}

AssetFixture& AssetFixture::add_global_hash(assets::HashKind kind, std::string_view value) {
  global_hashes_.push_back({kind, keep(value)});
  return *this;
}

AssetFixture& AssetFixture::add_page_hash(std::string_view page, assets::HashKind kind,
                                          std::string_view value) {
  page_hashes_.push_back({keep(page), {{kind, keep(value)}}});
  return *this;
}

assets::AssetStore AssetFixture::store() const {
  return assets::AssetStore(entries_, global_hashes_, page_hashes_);
}

}  // namespace shell::test
