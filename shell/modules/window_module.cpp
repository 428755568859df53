#include "shell/modules/window_module.hpp"

#include <array>
#include <memory>
#include <utility>

#include "shell/bridge/refusal_texts.hpp"
#include "shell/modules/window_manage.hpp"
#include "shell/modules/window_request.hpp"
#include "shell/support/name_rule.hpp"

namespace shell::modules {

namespace {

using support::Json;
using support::Result;

// Window functions this build leaves out, each refused under its own key;
// every other unknown name is refused as "window".
constexpr std::array<std::string_view, 8> kRefusedWindowCommands = {
    "setContentProtected", "setCursorGrab",         "setCursorVisible", "setCursorIcon",
    "setCursorPosition",   "setIgnoreCursorEvents", "startDragging",    "print",
};

// Creates the window on the main thread, with the texts pages get.
Result<Json> create(bridge::Bridge& bridge, const runtime::WindowOptions& options) {
  if (!support::is_valid_name(options.label)) {
    return support::error(std::string(kRuntimeErrorPrefix) + runtime::kInvalidLabelText);
  }
  if (bridge.app().window_by_label(options.label)) {
    return support::error("a window with label `" + options.label + "` already exists");
  }
  auto created = bridge.create_window(options);
  if (!created) return support::error(kRuntimeErrorPrefix + created.error());
  return Json(nullptr);
}

// Runs `work` on the main thread, waiting for it, and answers with its outcome.
void answer_from_main(bridge::Bridge& bridge, const bridge::Resolver& resolver,
                      std::function<Result<Json>()> work) {
  auto outcome = bridge.call_on_main<Result<Json>>(std::move(work));
  if (!outcome) return resolver.reject(kRuntimeErrorPrefix + outcome.error());
  if (!*outcome) return resolver.reject(outcome->error());
  resolver.resolve(**outcome);
}

}  // namespace

Result<bridge::ModuleTask> WindowModule::prepare(const support::JsonInput& message,
                                                 const runtime::WindowRecord& caller) {
  auto request = decode_window_request(message);
  if (!request) return std::move(request).take_error();
  bridge::Bridge& bridge = bridge_;
  // Shared, not copied: an icon's pixels may be large.
  auto shared = std::make_shared<const WindowRequest>(std::move(*request));

  if (const auto* creation = std::get_if<CreateWebview>(shared.get())) {
    return bridge::ModuleTask([&bridge, shared, creation](const bridge::Resolver& resolver) {
      answer_from_main(bridge, resolver,
                       [&bridge, creation] { return create(bridge, creation->options); });
    });
  }
  const auto* manage = std::get_if<ManageWindow>(shared.get());
  return bridge::ModuleTask([&bridge, shared, manage, caller](const bridge::Resolver& resolver) {
    answer_from_main(bridge, resolver, [&bridge, manage, caller] {
      return carry_out_manage(bridge.app(), caller, *manage);
    });
  });
}

std::optional<std::string> WindowModule::refusal_for_unknown(std::string_view command) const {
  if (command == "__toggleDevtools") return bridge::permission_text("devtools");
  for (std::string_view refused : kRefusedWindowCommands) {
    if (command == refused) return bridge::permission_text("window > " + std::string(command));
  }
  return bridge::permission_text("window");
}

}  // namespace shell::modules
