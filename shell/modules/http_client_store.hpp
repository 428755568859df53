#pragma once

// The process-wide table of HTTP clients, by the identifier pages hold.

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "shell/modules/http_client.hpp"
#include "shell/support/random.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

class HttpClientStore {
 public:
  // Identifiers come from `source`, or from the operating system's random
  // source when it is empty (tests give their own). The source is called
  // under the store's lock, never from two threads at once.
  explicit HttpClientStore(support::ByteSource source = {});

  // Stores the client under a fresh random identifier. A client already under
  // that identifier is replaced. Fails only when no random number is to be had.
  support::Result<std::uint32_t> insert(HttpClient client);

  // A copy of the client, so that dropping it meanwhile cancels nothing.
  std::optional<HttpClient> find(std::uint32_t id) const;

  // Unknown identifiers are ignored.
  void remove(std::uint32_t id);

 private:
  support::ByteSource source_;  // empty: the operating system
  mutable std::mutex mutex_;
  std::unordered_map<std::uint32_t, HttpClient> clients_;  // guarded by mutex_
};

}  // namespace shell::modules
