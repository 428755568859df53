// The Windows client's backend: Win32 windows with WebView2 web views.

#include "shell/host/win32/webview2.hpp"
#include "shell/host/win32/win32_host.hpp"
#include "src/client.hpp"

namespace shell::app {

MakeHost platform_host() {
  return [](const HostSettings& settings) {
    return host::win32::create_win32_host({settings.identifier, settings.application_name,
                                           settings.default_icon, host::win32::webview2_factory(),
                                           settings.before_exit, settings.engine_lost});
  };
}

}  // namespace shell::app
