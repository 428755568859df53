/*
 * Keeps compressed assets under normalised keys and decodes one each time it is asked for. The
 * constructor, get() and page_hashes() all pass their keys through normalize_asset_key(), so
 * different spellings of a path meet at the same entry. The maps own their keys, while asset bytes
 * and hash texts stay views of the caller's data.
 */
#include "shell/assets/asset_store.hpp"

#include <utility>

#include "shell/assets/brotli.hpp"

namespace shell::assets {

AssetStore::AssetStore(std::vector<AssetEntry> entries, std::vector<CspHash> global_hashes,
                       std::vector<PageHashes> page_hashes)
    : global_hashes_(std::move(global_hashes)) {
  for (const AssetEntry& entry : entries) {
    // When two keys normalise alike, emplace keeps the first entry and ignores the later one.
    entries_.emplace(normalize_asset_key(entry.key), entry.brotli);
  }
  for (PageHashes& page : page_hashes) {
    page_hashes_.emplace(normalize_asset_key(page.page_key), std::move(page.hashes));
  }
}

std::optional<std::string> AssetStore::get(std::string_view key) const {
  auto it = entries_.find(normalize_asset_key(key));
  if (it == entries_.end()) return std::nullopt;
  return brotli_decode(it->second);
}

std::span<const CspHash> AssetStore::page_hashes(std::string_view key) const {
  auto it = page_hashes_.find(normalize_asset_key(key));
  if (it == page_hashes_.end()) return {};
  return it->second;
}

std::vector<std::string_view> AssetStore::keys() const {
  // The views point into the map's own keys, in sorted order, and are valid while the store lives.
  std::vector<std::string_view> keys;
  keys.reserve(entries_.size());
  for (const auto& [key, data] : entries_) keys.push_back(key);
  return keys;
}

std::string normalize_asset_key(std::string_view path) {
  std::string key;
  key.reserve(path.size() + 1);
  std::size_t start = 0;
  // The last segment sets `start` past the size, which ends the loop; "a//./b" gives "/a/b".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  // push_back rather than assigning "/": GCC 12 warns falsely (-Wrestrict) on that.
  if (key.empty()) key.push_back('/');
  return key;
}

}  // namespace shell::assets
