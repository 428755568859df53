#pragma once

// A built-in module pages call through the bridge ("Window", "Event", ...).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge/resolver.hpp"
#include "shell/runtime/application.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/result.hpp"

namespace shell::bridge {

// A decoded module command, ready to run as a background task. It settles
// the resolver exactly once.
using ModuleTask = std::function<void(const Resolver&)>;

class Module {
 public:
  virtual ~Module() = default;
  virtual std::string_view name() const = 0;

  // Decodes the module command `message` sent from `caller`'s page, on the
  // main thread. Failures are answered to the page as they are, except that
  // an unknown command name may be turned into a refusal below.
  virtual support::Result<ModuleTask> prepare(const support::JsonInput& message,
                                              const runtime::WindowRecord& caller) = 0;

  // The refusal for a command name this module does not have, or nullopt to
  // answer the decoder's own text.
  virtual std::optional<std::string> refusal_for_unknown(std::string_view /*command*/) const {
    return std::nullopt;
  }
};

// The application's own commands, outside any module. Called on the main
// thread; settles the resolver.
class NativeCommands {
 public:
  virtual ~NativeCommands() = default;
  virtual void call(const std::string& command, const support::Json& args,
                    const runtime::WindowRecord& caller, const Resolver& resolver) = 0;
};

}  // namespace shell::bridge
