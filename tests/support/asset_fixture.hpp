#pragma once

// An asset store made in the test from plain texts, for the app protocol's
// tests, fuzzer and benchmark.

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/assets/asset_store.hpp"

namespace shell::test {

std::string brotli_compress(std::string_view data);

class AssetFixture {
 public:
  // Adds `content` under `key`, compressed.
  AssetFixture& add(std::string_view key, std::string_view content);
  // Adds `data` under `key` as it is, whether or not it decodes.
  AssetFixture& add_raw(std::string_view key, std::string_view data);
  AssetFixture& add_global_hash(assets::HashKind kind, std::string_view value);
  AssetFixture& add_page_hash(std::string_view page, assets::HashKind kind, std::string_view value);

  // A store over this fixture's buffers: the fixture must outlive it.
  assets::AssetStore store() const;

 private:
  std::deque<std::string> buffers_;  // stable addresses for the views
  std::vector<assets::AssetEntry> entries_;
  std::vector<assets::CspHash> global_hashes_;
  std::vector<assets::PageHashes> page_hashes_;
  std::string_view keep(std::string_view text);
};

}  // namespace shell::test
