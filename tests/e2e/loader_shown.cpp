// The production client with its loader window visible from the start, as
// the loader page will make it once it can: for looking at the loader.

#include "src/client.hpp"

int main() {
  return shell::app::run_client(
      {TIVALONA_APP_PLAYER_ORIGIN, TIVALONA_APP_PLAYER_HOST},
      {.adjust_config =
           [](shell::runtime::ShellConfig& config) { config.windows.at(0).visible = true; },
       .before_run = {}});
}
