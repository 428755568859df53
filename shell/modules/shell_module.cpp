/*
 * Turns an "open" message into a task that starts a program or the system's default handler for a
 * path. Decoding happens in prepare, which refuses the other known commands outright; the checks
 * on the program name and the path run later, inside the task. Only a request that passes both
 * reaches the host, on the main thread, and the task then answers with null or an error text.
 */
#include "shell/modules/shell_module.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <utility>

#include "shell/modules/module_arguments.hpp"

namespace shell::modules {

namespace {

using support::JsonInput;
using support::Result;

constexpr std::string_view kRunRefusal = "shell > execute or shell > sidecar";
constexpr std::string_view kOpenFailed = "shell error: failed to open: ";

struct Open {
  std::string path;
  std::optional<std::string> with;
};

Result<Open> decode_command(const JsonInput& in) {
  static const auto open = support::JsonRecord<Open>("Open")
                               .field("path", &Open::path, argument<std::string>("path"))
                               .field("with", &Open::with, argument<std::string>("with"));
  // The four refused commands share one key, so a page gets the same refusal text for each of
  // them.
  static const auto commands =
      support::JsonUnion<Open>::internally_tagged("ShellCommand", "cmd")
          .variant_with("open", [](const JsonInput& c) { return open.decode(c); })
          .variant_with("execute", refused<Open>(kRunRefusal))
          .variant_with("executeAndReturn", refused<Open>(kRunRefusal))
          .variant_with("stdinWrite", refused<Open>(kRunRefusal))
          .variant_with("killChild", refused<Open>(kRunRefusal));
  return commands.decode(in);
}

std::string lower_case(std::string_view text) {
  std::string out;
  // The root locale keeps the result independent of the user's language: under Turkish rules
  // "FIREFOX" would get a dotless i and no longer match "firefox".
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// The program started for a name a page gives in "open"'s `with`, compared
// in lower case; nullopt for a name this build does not know.
std::optional<std::string> program_for_name(std::string_view name) {
  // The left side must be in lower case, since the lowered name is compared with it exactly.
  // "Google Chrome" becomes "google chrome" and yields "google-chrome", as "chrome" does.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kPrograms{{
      {"open", "open"},
      {"start", "start"},
      {"xdg-open", "xdg-open"},
      {"gio", "gio"},
      {"gnome-open", "gnome-open"},
      {"kde-open", "kde-open"},
      {"wslview", "wslview"},
      {"firefox", "firefox"},
      {"chrome", "google-chrome"},
      {"google chrome", "google-chrome"},
      {"chromium", "chromium"},
      {"safari", "safari"},
  }};
  const std::string lowered = lower_case(name);
  for (const auto& [accepted, program] : kPrograms) {
    if (lowered == accepted) return std::string(program);
  }
  return std::nullopt;
}

}  // namespace

// A pattern that does not compile does not stop construction: the error stays in open_pattern_,
// and the task rejects with it.
ShellModule::ShellModule(bridge::Bridge& bridge)
    : bridge_(bridge),
      open_pattern_(support::Regex::compile(bridge.app().config().permissions.shell_open_pattern)) {
}

Result<bridge::ModuleTask> ShellModule::prepare(const JsonInput& message,
                                                const runtime::WindowRecord&) {
  auto command = decode_command(message);
  if (!command) return std::move(command).take_error();
  // The task owns the decoded command but points back to this module for the pattern and the
  // bridge, so the module must outlive it.
  return bridge::ModuleTask([this, open = std::move(*command)](const bridge::Resolver& resolver) {
    std::optional<std::string> program;
    // Without `with`, `program` stays empty and the default handler is chosen below. An unknown
    // name is rejected here and never falls back to that handler.
    if (open.with) {
      program = program_for_name(*open.with);
      if (!program) return resolver.reject("unknown program name: " + *open.with);
    }
    if (!open_pattern_) return resolver.reject(open_pattern_.error());
    if (!open_pattern_->matches_from_start(open.path)) {
      return resolver.reject(std::string(kOpenFailed) +
                             "Scoped command argument at position 0 was found, but failed regex "
                             "validation " +
                             open_pattern_->pattern());
    }
    runtime::Host& host = bridge_.app().host();
    // The address is one argument of the program, or handed to the system's
    // handler as it is: nothing reads it as a command line.
    auto opened = bridge_.call_on_main<Result<void>>([&host, &open, &program] {
      return program ? host.start_program(*program, open.path)
                     : host.open_with_default_handler(open.path);
    });
    // Two layers of failure: the outer result says whether the call on the main thread took place,
    // the inner one whether the host managed to open the path.
    if (!opened) return resolver.reject(opened.error());
    if (!*opened) {
      return resolver.reject(std::string(kOpenFailed) +
                             "Scoped shell IO error: " + opened->error());
    }
    resolver.resolve(nullptr);
  });
}

}  // namespace shell::modules
