#pragma once

// Receives what pages post, checks it, and routes it to the page-loaded
// notice, a module, a plug-in or the native commands.

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/bridge_message.hpp"
#include "shell/bridge/module.hpp"
#include "shell/bridge/remote_access.hpp"
#include "shell/bridge/resolver.hpp"
#include "shell/runtime/application.hpp"

namespace shell::bridge {

struct DispatcherParts {
  std::string invoke_key;
  const RemoteAccessPolicy* policy = nullptr;
  PageSink* sink = nullptr;
  // Runs a module task in the background.
  std::function<void(std::function<void()>)> run_task;
  // Runs a script in a document right away (main thread).
  std::function<void(runtime::WindowId, runtime::DocumentId, const std::string&)> run_script;
  // Where the diagnostics about invoke keys go; null: standard error.
  std::ostream* diagnostics = nullptr;
};

class Dispatcher {
 public:
  explicit Dispatcher(DispatcherParts parts);

  void add_module(Module& module);
  Module* module(std::string_view name) const;

  // One text posted by a document of `window`; main thread. The page is
  // judged by the address of the document that posted the text.
  void receive(const runtime::WindowRecord& window, const runtime::PageMessage& message,
               NativeCommands& native);

 private:
  void dispatch_module(BridgeMessage& message, const runtime::WindowRecord& window,
                       const Resolver& resolver);

  DispatcherParts parts_;
  std::vector<Module*> modules_;
};

}  // namespace shell::bridge
