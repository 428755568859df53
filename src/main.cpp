// The client's entry point. The program reads no arguments and no
// environment variables of its own; the player service is a build setting.

#include "src/client.hpp"

int main() {
  return shell::app::run_client({TIVALONA_APP_PLAYER_ORIGIN, TIVALONA_APP_PLAYER_HOST});
}
