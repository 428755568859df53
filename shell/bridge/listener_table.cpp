/*
 * Keeps listener numbers grouped by target and event name, each method holding the mutex for its
 * whole run. A group exists only while it has a number, so the two queries need only look for a
 * matching group.
 */
#include "shell/bridge/listener_table.hpp"

#include <algorithm>
#include <utility>

namespace shell::bridge {

void ListenerTable::add(std::optional<std::string> target, std::string event, std::uint32_t id) {
  std::lock_guard lock(mutex_);
  for (auto& key : keys_) {
    if (key.target == target && key.event == event) {
      // Adding a number twice leaves one entry, so one remove() is enough.
      if (std::find(key.ids.begin(), key.ids.end(), id) == key.ids.end()) key.ids.push_back(id);
      return;
    }
  }
  keys_.push_back(Key{std::move(target), std::move(event), {id}});
}

bool ListenerTable::remove(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  for (auto key = keys_.begin(); key != keys_.end(); ++key) {
    auto found = std::find(key->ids.begin(), key->ids.end(), id);
    if (found == key->ids.end()) continue;
    key->ids.erase(found);
    // Erasing invalidates the iterator, so the loop must end here.
    if (key->ids.empty()) keys_.erase(key);
    return true;
  }
  return false;
}

// No target matches only a listener registered without one; it is not a wildcard here, unlike in
// receives().
bool ListenerTable::has(const std::optional<std::string>& target, std::string_view event) const {
  std::lock_guard lock(mutex_);
  return std::any_of(keys_.begin(), keys_.end(),
                     [&](const Key& key) { return key.target == target && key.event == event; });
}

bool ListenerTable::receives(std::string_view source, std::string_view event) const {
  std::lock_guard lock(mutex_);
  return std::any_of(keys_.begin(), keys_.end(), [&](const Key& key) {
    return key.event == event && (!key.target || *key.target == source);
  });
}

}  // namespace shell::bridge
