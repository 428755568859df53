#include "src/builtin_modules.hpp"

namespace shell::app {

void add_builtin_modules(bridge::Bridge& bridge) {
  (void)bridge;
}

}  // namespace shell::app
