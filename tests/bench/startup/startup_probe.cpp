// The client exactly as it starts, plus one document-start script that tells
// a loopback marker server when the loader page's load event fires. The
// marker address is the only argument.

#include <string>

#include "src/client.hpp"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string marker = argv[1];
  return shell::app::run_client(
      {TIVALONA_APP_PLAYER_ORIGIN, TIVALONA_APP_PLAYER_HOST},
      {.adjust_config = {}, .before_run = [&](shell::runtime::Application& application) {
         application.set_script_provider(
             [marker](const shell::runtime::WindowOptions&, const std::string&) {
               return std::vector<std::string>{
                   "if (window === window.top) addEventListener('load', () => "
                   "fetch('" +
                   marker + "', {mode: 'no-cors'}));"};
             });
       }});
}
