#pragma once

// Refusal texts shared by the dispatcher and the modules.

#include <string>
#include <string_view>

namespace shell::bridge {

// Where a refused page's developer reads about the settings involved.
inline constexpr std::string_view kPermissionsDocPointer =
    "(see the \"Module permissions\" section of the client's README)";
inline constexpr std::string_view kRemoteAccessDocPointer =
    "See the \"Remote access\" section of the client's README.";

// "'<key>' not in the allowlist (...)": a command this build does not permit.
inline std::string permission_text(std::string_view refusal_key) {
  std::string text = "'";
  text += refusal_key;
  text += "' not in the allowlist ";
  text += kPermissionsDocPointer;
  return text;
}

// A module that does not exist in this build.
inline std::string module_not_enabled_text(std::string_view module) {
  std::string text = "The `";
  text += module;
  text += "` module is not enabled. You must enable one of its APIs in the allowlist.";
  return text;
}

inline constexpr std::string_view kNotAllowedByScope = "Not allowed by the scope";

}  // namespace shell::bridge
