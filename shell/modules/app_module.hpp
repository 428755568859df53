#pragma once

// The "App" module: the application's name and version and the bridge
// layer's version. Showing and hiding the application are refused.

#include "shell/modules/answer_module.hpp"
#include "shell/runtime/shell_config.hpp"

namespace shell::modules {

// The version of the bridge layer pages talk to, fixed with the build.
inline constexpr const char* kBridgeVersion = "1.8.2";

class AppModule final : public AnswerModule {
 public:
  explicit AppModule(const runtime::PackageInfo& package);
};

}  // namespace shell::modules
