// The client's entry point. The program reads no arguments and no
// environment variables of its own (but the channel its keeper hands down);
// the player service is a build setting.

#include "src/client.hpp"

int main() {
  // Before anything else: the keeper's channel is hidden from every
  // program the client starts.
  auto keeper = shell::app::KeeperClient::take_inherited();
  return shell::app::run_client({TIVALONA_APP_PLAYER_ORIGIN, TIVALONA_APP_PLAYER_HOST}, {},
                                keeper.get());
}
