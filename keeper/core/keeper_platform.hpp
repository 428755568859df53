#pragma once

// What the keeper needs from a platform: start the client with its channel,
// wait for what happens, end a hung client, the clock. Everything that
// decides is in the Supervisor, above this.

#include <optional>
#include <string>
#include <variant>

#include "keeper/core/client_end.hpp"
#include "keeper/core/ticks.hpp"
#include "shell/support/result.hpp"

namespace shell::keeper {

namespace happening {
struct Nothing {};  // the wait ran out
struct Message {    // a message came over the channel
  std::string text;
};
struct Ended {  // the client process has ended
  ClientEnd end;
};
struct StopAsked {  // the keeper was asked to end (a signal on POSIX)
  int signal = 0;
};
}  // namespace happening

using Happening =
    std::variant<happening::Nothing, happening::Message, happening::Ended, happening::StopAsked>;

class KeeperPlatform {
 public:
  virtual ~KeeperPlatform() = default;

  virtual Ticks now() = 0;
  // Starts the client with the keeper's standard streams and the channel;
  // no client of this keeper runs at the time.
  virtual support::Result<void> start_client() = 0;
  // The next thing that happens, or Nothing once `timeout` has passed.
  // Messages the client sent before it ended come before its end.
  virtual Happening wait(Ticks timeout) = 0;
  // Passes the request to end (a StopAsked signal) on to the client.
  virtual void pass_stop(int signal) = 0;
  // What can be told about the running client that hangs (the state of its
  // process, a dump written for it), before it is ended.
  virtual std::string inspect_hung_client() = 0;
  // Ends the running client at once; its end arrives through wait().
  virtual void kill_client() = 0;
  // The user's session is ending: clients that go now are not restarted.
  virtual bool session_ending() { return false; }
};

}  // namespace shell::keeper
