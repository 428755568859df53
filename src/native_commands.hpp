#pragma once

// The application's own commands: `evaluate_javascript` runs a script in
// another window, `exit_application` ends the process.

#include "shell/bridge/module.hpp"
#include "shell/runtime/application.hpp"

namespace shell::app {

class NativeCommandTable final : public bridge::NativeCommands {
 public:
  explicit NativeCommandTable(runtime::Application& app) : app_(app) {}

  void call(const std::string& command, const support::Json& args,
            const runtime::WindowRecord& caller, const bridge::Resolver& resolver) override;

 private:
  void evaluate_javascript(const support::Json& args, const bridge::Resolver& resolver);
  void exit_application(const support::Json& args, const bridge::Resolver& resolver);

  runtime::Application& app_;
};

}  // namespace shell::app
