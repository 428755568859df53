/*
 * Maps the theme text to a Theme through a lowercased copy: "DARK" gives kDark, "blue" gives
 * kLight.
 */
#include "shell/runtime/window_options.hpp"

#include <algorithm>
#include <cctype>

namespace shell::runtime {

std::optional<Theme> requested_theme(const WindowOptions& options) {
  if (!options.theme) return std::nullopt;
  std::string lower = *options.theme;
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "dark" ? Theme::kDark : Theme::kLight;
}

}  // namespace shell::runtime
