#include "src/builtin_modules.hpp"

#include <memory>

#include "shell/modules/window_module.hpp"

namespace shell::app {

void add_builtin_modules(bridge::Bridge& bridge) {
  bridge.add_module(std::make_unique<modules::WindowModule>(bridge));
}

}  // namespace shell::app
