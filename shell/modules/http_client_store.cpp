#include "shell/modules/http_client_store.hpp"

#include <utility>

namespace shell::modules {

HttpClientStore::HttpClientStore(support::ByteSource source) : source_(std::move(source)) {}

support::Result<std::uint32_t> HttpClientStore::insert(HttpClient client) {
  // The old client goes after the lock is released: its pool may close
  // connections on the way out.
  std::optional<HttpClient> replaced;
  std::uint32_t id = 0;
  {
    // The identifier is drawn under the lock, so a source is never asked
    // from two threads at once.
    std::lock_guard lock(mutex_);
    auto drawn = source_ ? support::random_u32(source_) : support::random_u32();
    if (!drawn) return std::move(drawn).take_error();
    id = *drawn;
    auto [it, inserted] = clients_.try_emplace(id, client);
    if (!inserted) {
      replaced = std::move(it->second);
      it->second = std::move(client);
    }
  }
  return id;
}

std::optional<HttpClient> HttpClientStore::find(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  auto it = clients_.find(id);
  if (it == clients_.end()) return std::nullopt;
  return it->second;
}

void HttpClientStore::remove(std::uint32_t id) {
  std::optional<HttpClient> removed;
  {
    std::lock_guard lock(mutex_);
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    removed = std::move(it->second);
    clients_.erase(it);
  }
}

}  // namespace shell::modules
