#include "shell/bridge/dispatcher.hpp"

#include <algorithm>
#include <iostream>
#include <utility>

#include "shell/bridge/bridge_message.hpp"
#include "shell/bridge/refusal_texts.hpp"
#include "shell/bridge/reply_script.hpp"
#include "shell/support/json.hpp"

namespace shell::bridge {

namespace {

constexpr std::string_view kPageLoaded = "__initialized";
constexpr std::string_view kPluginPrefix = "plugin:";

// The name a decoder's "unknown variant `x`, ..." text refuses, if it is one.
std::optional<std::string> unknown_variant_name(const std::string& text) {
  if (text.rfind("unknown variant", 0) != 0) return std::nullopt;
  auto open = text.find('`');
  if (open == std::string::npos) return std::nullopt;
  auto close = text.find('`', open + 1);
  if (close == std::string::npos) return std::nullopt;
  return text.substr(open + 1, close - open - 1);
}

// "plugin:a|b" names the plug-in "a"; every "plugin:" is dropped first.
std::string plugin_name(std::string cmd) {
  for (auto at = cmd.find(kPluginPrefix); at != std::string::npos; at = cmd.find(kPluginPrefix)) {
    cmd.erase(at, kPluginPrefix.size());
  }
  return cmd.substr(0, cmd.find('|'));
}

}  // namespace

Dispatcher::Dispatcher(DispatcherParts parts) : parts_(std::move(parts)) {}

void Dispatcher::add_module(Module& module) {
  modules_.push_back(&module);
}

Module* Dispatcher::module(std::string_view name) const {
  for (Module* m : modules_) {
    if (m->name() == name) return m;
  }
  return nullptr;
}

void Dispatcher::receive(const runtime::WindowRecord& window, const runtime::PageMessage& posted,
                         NativeCommands& native) {
  std::ostream& diagnostics = parts_.diagnostics ? *parts_.diagnostics : std::cerr;

  auto decoded = decode_bridge_message(posted.text);
  if (!decoded) {
    parts_.run_script(window.id, posted.document, json_error_script(decoded.error()));
    return;
  }
  BridgeMessage& message = *decoded;

  if (!message.invoke_key) {
    diagnostics << "received ipc message without a __BRIDGE_INVOKE_KEY__" << std::endl;
    return;
  }
  if (*message.invoke_key != parts_.invoke_key) {
    // Never print the expected key: it is what lets a page call the shell.
    diagnostics << "the ipc message's __BRIDGE_INVOKE_KEY__ does not match this run's key; "
                   "message dropped"
                << std::endl;
    return;
  }

  // The document that posted the text, never a load under way in the window:
  // a page that is leaving must not borrow the rights of the page that
  // follows it. A text tied to no document has no address and is refused.
  const std::string& address = posted.source;
  const AccessDecision access = parts_.policy->decide(window.label, address);

  if (message.cmd == kPageLoaded) {
    // Accepted from every page; no page-load hook acts on it, and it is
    // never answered. A notice without a string `url` is dropped.
    return;
  }

  const Resolver resolver(*parts_.sink, window.id, posted.document, message.callback,
                          message.error);
  if (!access.local() && !access.entry) {
    resolver.reject(RemoteAccessPolicy::refusal_text(access, window.label, address));
    return;
  }

  if (message.module) {
    if (!access.local() && !access.entry->enables_modules) {
      resolver.reject(std::string(kNotAllowedByScope));
      return;
    }
    dispatch_module(message, window, resolver);
    return;
  }

  if (message.cmd.rfind(kPluginPrefix, 0) == 0) {
    const std::string name = plugin_name(message.cmd);
    const auto& allowed = access.local() ? std::vector<std::string>{} : access.entry->plugins;
    if (!access.local() && std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
      resolver.reject(std::string(kNotAllowedByScope));
      return;
    }
    resolver.reject("plugin " + name + " not found");  // no plug-ins in this build
    return;
  }

  native.call(message.cmd, message.args, window, resolver);
}

void Dispatcher::dispatch_module(BridgeMessage& message, const runtime::WindowRecord& window,
                                 const Resolver& resolver) {
  const std::string& name = *message.module;
  Module* target = module(name);
  if (!target) {
    resolver.reject(module_not_enabled_text(name));
    return;
  }
  // The call is a record of `module` and `message`; like any declared
  // field, neither may be given twice.
  for (const std::string& key : message.repeated_args) {
    if (key == "module" || key == "message") {
      resolver.reject(support::duplicate_field_text(key));
      return;
    }
  }
  message.args["module"] = name;
  const support::JsonInput call(message.args);
  support::JsonInput command = call.member("message");
  if (command.missing()) {
    resolver.reject(command.missing_field().text);
    return;
  }
  // The command is read with its text's marks, so the module refuses a key
  // it declares that the text repeated. Its errors keep the plain wording.
  if (message.message_marks) command = support::JsonInput(command.json(), *message.message_marks);
  auto task = target->prepare(command, window);
  if (!task) {
    std::string text = task.error();
    if (auto unknown = unknown_variant_name(text)) {
      if (*unknown == name) {
        text = module_not_enabled_text(name);
      } else if (auto refusal = target->refusal_for_unknown(*unknown)) {
        text = std::move(*refusal);
      }
    }
    resolver.reject(text);
    return;
  }
  parts_.run_task([task = std::move(*task), resolver] { task(resolver); });
}

}  // namespace shell::bridge
