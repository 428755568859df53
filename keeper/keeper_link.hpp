#pragma once

// The client's end of the channel to the keeper that started it. The keeper
// names the channel it hands down in the environment variable below (a
// descriptor number on POSIX, a handle value on Windows); the client takes
// it at start and hides both from the programs it starts in turn.

#include <memory>

#include "keeper/core/record.hpp"

namespace shell::keeper {

inline constexpr const char* kChannelVariable = "TIVALONA_KEEPER_CHANNEL";

class KeeperLink {
 public:
  // The inherited channel, or nullptr for a client started on its own.
  // Call first thing in the process, before any thread starts.
  static std::unique_ptr<KeeperLink> take_inherited();

  virtual ~KeeperLink() = default;
  // From any thread; never blocks: a record the channel has no room for
  // (a keeper that stopped reading) is dropped.
  virtual void send(const Record& record) = 0;
};

}  // namespace shell::keeper
