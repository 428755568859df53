/*
 * Fills a bridge with the built-in modules, handing it ownership of each one. The shorter overload
 * only derives the HTTP settings from the application's configuration and forwards, so both
 * register the same set and a new module needs adding in one place.
 */
#include "src/builtin_modules.hpp"

#include <memory>
#include <utility>

#include "shell/modules/app_module.hpp"
#include "shell/modules/clipboard_module.hpp"
#include "shell/modules/http_bridge_module.hpp"
#include "shell/modules/notification_module.hpp"
#include "shell/modules/process_module.hpp"
#include "shell/modules/shell_module.hpp"
#include "shell/modules/window_module.hpp"

namespace shell::app {

void add_builtin_modules(bridge::Bridge& bridge) {
  // The second argument selects the other overload, so this is not recursion.
  add_builtin_modules(bridge, modules::http_settings_from(bridge.app().config()));
}

void add_builtin_modules(bridge::Bridge& bridge, modules::HttpModuleSettings http) {
  bridge.add_module(std::make_unique<modules::WindowModule>(bridge));
  bridge.add_module(std::make_unique<modules::ClipboardModule>(bridge));
  bridge.add_module(std::make_unique<modules::ProcessModule>(bridge.app().host()));
  bridge.add_module(std::make_unique<modules::AppModule>(bridge.app().config().package));
  bridge.add_module(std::make_unique<modules::ShellModule>(bridge));
  bridge.add_module(std::make_unique<modules::NotificationModule>());
  // The settings were taken by value and are not used again, so they can be moved.
  bridge.add_module(std::make_unique<modules::HttpBridgeModule>(std::move(http)));
}

}  // namespace shell::app
