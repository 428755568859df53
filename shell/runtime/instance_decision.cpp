#include "shell/runtime/instance_decision.hpp"

#include <cstdint>
#include <optional>
#include <utility>

namespace shell::runtime {

namespace {

// FNV-1a: names need to be stable across builds and platforms, not secret;
// whoever can pick a colliding folder can open that folder anyway.
std::uint64_t folder_hash(const std::string& text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

bool name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

std::optional<WindowState> on_screen_state(Application& application, const std::string& label) {
  auto window = application.window_by_label(label);
  if (!window) return std::nullopt;
  auto state = application.host().window_state(window->id);
  if (!state) return std::nullopt;
  return *state;
}

}  // namespace

std::string instance_name(const std::string& identifier, const std::string& data_folder) {
  std::string name;
  bool element_start = true;
  for (char c : identifier) {
    // Bus name elements may not start with a digit, and none may be empty.
    if (c == '.' && element_start) continue;
    if (element_start && c >= '0' && c <= '9') name += '_';
    name += name_character(c) ? c : '_';
    element_start = c == '.';
  }
  if (!name.empty() && name.back() != '.') name += '.';
  static const char kHex[] = "0123456789abcdef";
  std::uint64_t hash = folder_hash(data_folder);
  std::string digits(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = kHex[hash & 0xf];
  return name + "i" + digits;
}

void bring_forward(Application& application, const ForwardWindows& windows) {
  // The player counts once it is on screen; before that the start-up window
  // is the one the user knows (its page shows it itself once loaded).
  std::string label = windows.start_window;
  if (auto player = on_screen_state(application, windows.player);
      player && (player->visible || player->minimized)) {
    label = windows.player;
  } else if (!application.window_by_label(windows.start_window)) {
    label = windows.player;
  }
  auto window = application.window_by_label(label);
  if (!window) return;
  Host& host = application.host();
  auto state = host.window_state(window->id);
  if (!state) return;
  if (state->minimized) (void)host.apply(window->id, command::Unminimize{});
  if (!state->visible) (void)host.apply(window->id, command::Show{});
  (void)host.apply(window->id, command::SetFocus{});
}

InstanceDecision claim_single_instance(Application& application, ForwardWindows windows) {
  Host& host = application.host();
  const std::string name =
      instance_name(application.config().identifier, host.data_folder().value_or(""));
  auto role = host.claim_single_instance(
      name, [&application, windows = std::move(windows)] { bring_forward(application, windows); });
  if (!role) {
    return {true, "no single-instance check (" + role.error() + "): this start runs on its own"};
  }
  switch (*role) {
    case InstanceRole::kPrimary:
      return {true, {}};
    case InstanceRole::kSecondary:
      return {false, {}};
    case InstanceRole::kUnanswered:
      break;
  }
  return {false,
          "a client for this data folder runs already but did not answer in time; this start ends"};
}

}  // namespace shell::runtime
