#include "shell/modules/clipboard_module.hpp"

#include <optional>
#include <string>

#include "shell/modules/module_arguments.hpp"

namespace shell::modules {

namespace {

using support::JsonInput;
using support::Result;

// readText carries no text; writeText the text to place.
struct ClipboardCommand {
  std::optional<std::string> write;
};

Result<ClipboardCommand> decode_command(const JsonInput& in) {
  static const auto commands =
      support::JsonUnion<ClipboardCommand>::adjacently_tagged("ClipboardCommand", "cmd", "data")
          .variant_with("readText",
                        [](const JsonInput& data) -> Result<ClipboardCommand> {
                          if (!data.missing() && !data.json().is_null()) {
                            return in_field(data.invalid_type("unit"), "data");
                          }
                          return ClipboardCommand{};
                        })
          .variant_with("writeText", [](const JsonInput& data) -> Result<ClipboardCommand> {
            auto text = support::decode_json_with<std::string>(data, argument<std::string>("data"));
            if (!text) return std::move(text).take_error();
            return ClipboardCommand{std::move(*text)};
          });
  return commands.decode(in);
}

std::string error_text(const runtime::ClipboardError& error) {
  std::string text = "ClipboardError: ";
  switch (error.kind) {
    case runtime::ClipboardFailure::kEmpty:
      text +=
          "The clipboard contents were not available in the requested format or the clipboard "
          "is empty.";
      break;
    case runtime::ClipboardFailure::kOccupied:
      text += "The native clipboard is not accessible due to being held by an other party.";
      break;
    case runtime::ClipboardFailure::kConversionFailure:
      text +=
          "The image or the text that was about the be transferred to/from the clipboard could "
          "not be converted to the appropriate format.";
      break;
    case runtime::ClipboardFailure::kUnsupported:
      text += "The selected clipboard is not supported with the current system configuration.";
      break;
    case runtime::ClipboardFailure::kUnknown:
      text += "Unknown error while interacting with the clipboard: " + error.detail;
      break;
  }
  return text;
}

// A host failure as the page's text; one the host did not describe counts as
// an unknown failure with the host's own text.
std::string failure_text(runtime::ClipboardError error, const std::string& host_text) {
  if (error.kind == runtime::ClipboardFailure::kUnknown && error.detail.empty()) {
    error.detail = host_text;
  }
  return error_text(error);
}

// One request on the platform's clipboard (main thread): the text read, or
// null once `write` is placed, or the page's error text.
Result<support::Json> use_clipboard(runtime::Host& host, const std::optional<std::string>& write) {
  runtime::ClipboardError error;
  if (write) {
    auto written = host.write_clipboard_text(*write, &error);
    if (!written) return support::error(failure_text(error, written.error()));
    return support::Json(nullptr);
  }
  auto text = host.read_clipboard_text(&error);
  if (!text) return support::error(failure_text(error, text.error()));
  return support::Json(std::move(*text));
}

}  // namespace

Result<bridge::ModuleTask> ClipboardModule::prepare(const JsonInput& message,
                                                    const runtime::WindowRecord&) {
  auto command = decode_command(message);
  if (!command) return std::move(command).take_error();
  return bridge::ModuleTask(
      [this, write = std::move(command->write)](const bridge::Resolver& resolver) {
        runtime::Host& host = bridge_.app().host();
        // The service's lock is held for the clipboard's use on the main
        // thread only, never while this pool thread waits for the main
        // thread: a waiting request must not hold a worker and the lock.
        auto answer = bridge_.call_on_main<Result<support::Json>>([this, &host, &write] {
          std::lock_guard lock(service_lock_);
          return use_clipboard(host, write);
        });
        if (!answer) return resolver.reject(answer.error());
        if (!*answer) return resolver.reject(answer->error());
        resolver.resolve(**answer);
      });
}

}  // namespace shell::modules
