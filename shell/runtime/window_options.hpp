#pragma once

// The options a window is created with: the start-up window's record and what
// a page passes when it creates a window. Defaults are those a page gets for a
// key it leaves out.

#include <optional>
#include <string>

namespace shell::runtime {

enum class Theme { kLight, kDark };

struct WindowOptions {
  std::string label = "main";
  // A window address: an absolute URL, loaded unchanged, or the path of an
  // app page, resolved against the app origin.
  std::string url = "index.html";
  std::optional<std::string> user_agent;
  bool file_drop_enabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Bridge App";
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  // As given: "dark" in any letter case selects the dark theme, any other text
  // the light one; absent follows the system.
  std::optional<std::string> theme;
  // Carried in the record without effect on the window.
  std::string title_bar_style = "Visible";
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
};

// The theme a window asks for, if any.
std::optional<Theme> requested_theme(const WindowOptions& options);

}  // namespace shell::runtime
