// The Linux client's backend: GTK 3 with WebKitGTK.

#include "shell/host/gtk/gtk_host.hpp"
#include "src/client.hpp"

namespace shell::app {

MakeHost platform_host() {
  return [](const HostSettings& settings) {
    return host::gtk::create_gtk_host(
        // The web process extension is found beside the program.
        {settings.identifier,
         settings.application_name,
         settings.default_icon,
         {},
         settings.before_exit});
  };
}

}  // namespace shell::app
