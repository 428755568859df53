#pragma once

// What a window's page listens to, as the shell records it: listener numbers
// under (target window label or none, event name). The shell routes window
// events and decides about close requests from it.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::bridge {

class ListenerTable {
 public:
  void add(std::optional<std::string> target, std::string event, std::uint32_t id);
  // Removes `id` from the first key that holds it (the event name given with
  // an unlisten is not used), dropping the key when it becomes empty.
  // Returns whether anything was removed.
  bool remove(std::uint32_t id);
  // Whether the page listens for `event` under exactly this key.
  bool has(const std::optional<std::string>& target, std::string_view event) const;
  // Whether a window event named `event` from window `source` reaches this
  // page: a listener without a target, or one targeting `source`.
  bool receives(std::string_view source, std::string_view event) const;

 private:
  struct Key {
    std::optional<std::string> target;
    std::string event;
    std::vector<std::uint32_t> ids;
  };
  mutable std::mutex mutex_;
  std::vector<Key> keys_;  // in order of first registration
};

}  // namespace shell::bridge
