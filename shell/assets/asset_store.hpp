#pragma once

// The shell's own pages, compiled into the executable: a read-only map from
// asset key to the asset's Brotli-compressed bytes, with the content-security
// hashes computed when the map was generated. The store only refers to its
// bytes; the generated tables (or a test's buffers) must outlive it.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell::assets {

enum class HashKind { kScript, kStyle };

// A source expression of the form "'sha256-<base64>'".
struct CspHash {
  HashKind kind = HashKind::kScript;
  std::string_view value;
};

struct AssetEntry {
  std::string_view key;     // "/" + path below the front-end folder
  std::string_view brotli;  // the asset compressed on its own
};

struct PageHashes {
  std::string_view page_key;
  std::vector<CspHash> hashes;
};

class AssetStore {
 public:
  AssetStore(std::vector<AssetEntry> entries, std::vector<CspHash> global_hashes,
             std::vector<PageHashes> page_hashes);

  // The decoded bytes of the asset at the normalised `key`; nullopt when there
  // is none or its data does not decode. Decoded anew on every call.
  std::optional<std::string> get(std::string_view key) const;

  // Hashes of every script asset, as stored.
  const std::vector<CspHash>& global_hashes() const { return global_hashes_; }
  // Hashes that apply to the HTML page at `key` alone (empty when none).
  std::span<const CspHash> page_hashes(std::string_view key) const;

  std::vector<std::string_view> keys() const;

 private:
  std::map<std::string, std::string_view, std::less<>> entries_;
  std::vector<CspHash> global_hashes_;
  std::map<std::string, std::vector<CspHash>, std::less<>> page_hashes_;
};

// The asset key of a path: "/" and "\" both separate segments; empty and "."
// segments vanish, ".." is kept as it is (nothing is resolved, nothing
// touches a file system). "sub\\page.html" -> "/sub/page.html", "" -> "/".
std::string normalize_asset_key(std::string_view path);

}  // namespace shell::assets
