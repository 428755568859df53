#pragma once

// A module whose permitted commands all have fixed answers: decoding a
// command yields its answer.

#include <string>
#include <string_view>

#include "shell/bridge/module.hpp"
#include "shell/support/json.hpp"

namespace shell::modules {

class AnswerModule : public bridge::Module {
 public:
  using Commands = support::JsonUnion<support::Json>;

  AnswerModule(std::string name, Commands commands);

  std::string_view name() const override { return name_; }
  support::Result<bridge::ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord& caller) override;

 private:
  std::string name_;
  Commands commands_;
};

}  // namespace shell::modules
