/*
 * Turns the JSON a page sends for a new window into a WindowOptions value by means of a
 * declarative table. decode_window_options hands the input to that table, which stores each key
 * through its member pointer and sends the url value through decode_address first. Both tables are
 * function-local statics, built on the first call and reused by later ones.
 */
#include "shell/modules/window_options_json.hpp"

#include "shell/support/json.hpp"

namespace shell::modules {

namespace {

using runtime::WindowOptions;
using support::JsonInput;
using support::Result;

// A window address is a text; anything else does not name a page.
Result<std::string> decode_address(const JsonInput& in) {
  // An untagged form with a single alternative takes the text as it stands, with no tag key around
  // it. The address is kept as written; Application::resolve_address makes it absolute when the
  // window is created.
  static const auto address =
      support::JsonUntagged<std::string>("WindowAddress").alternative<std::string>();
  return address.decode(in);
}

}  // namespace

// An alias belongs to the field call just before it, so a new field must not be put between the
// two. Position counts as well: in the array form the first element is label and the second url,
// so a field inserted in the middle shifts those after it. Only the shape is settled here;
// Application::create_window checks the label rule and that the label is not taken.
Result<WindowOptions> decode_window_options(const JsonInput& in) {
  // Fields in the record's own order, which an array form follows too.
  static const auto record =
      support::JsonRecord<WindowOptions>("WindowOptions")
          .deny_unknown_fields()
          .all_defaulted()
          .field("label", &WindowOptions::label)
          .field("url", &WindowOptions::url, decode_address)
          .field("userAgent", &WindowOptions::user_agent)
          .alias("user-agent")
          .field("fileDropEnabled", &WindowOptions::file_drop_enabled)
          .alias("file-drop-enabled")
          .field("center", &WindowOptions::center)
          .field("x", &WindowOptions::x)
          .field("y", &WindowOptions::y)
          .field("width", &WindowOptions::width)
          .field("height", &WindowOptions::height)
          .field("minWidth", &WindowOptions::min_width)
          .alias("min-width")
          .field("minHeight", &WindowOptions::min_height)
          .alias("min-height")
          .field("maxWidth", &WindowOptions::max_width)
          .alias("max-width")
          .field("maxHeight", &WindowOptions::max_height)
          .alias("max-height")
          .field("resizable", &WindowOptions::resizable)
          .field("maximizable", &WindowOptions::maximizable)
          .field("minimizable", &WindowOptions::minimizable)
          .field("closable", &WindowOptions::closable)
          .field("title", &WindowOptions::title)
          .field("fullscreen", &WindowOptions::fullscreen)
          .field("focus", &WindowOptions::focus)
          .field("transparent", &WindowOptions::transparent)
          .field("maximized", &WindowOptions::maximized)
          .field("visible", &WindowOptions::visible)
          .field("decorations", &WindowOptions::decorations)
          .field("alwaysOnTop", &WindowOptions::always_on_top)
          .alias("always-on-top")
          .field("contentProtected", &WindowOptions::content_protected)
          .alias("content-protected")
          .field("skipTaskbar", &WindowOptions::skip_taskbar)
          .alias("skip-taskbar")
          .field("theme", &WindowOptions::theme)
          .field("titleBarStyle", &WindowOptions::title_bar_style)
          .alias("title-bar-style")
          .field("hiddenTitle", &WindowOptions::hidden_title)
          .alias("hidden-title")
          .field("acceptFirstMouse", &WindowOptions::accept_first_mouse)
          .alias("accept-first-mouse")
          .field("tabbingIdentifier", &WindowOptions::tabbing_identifier)
          .alias("tabbing-identifier")
          .field("additionalBrowserArgs", &WindowOptions::additional_browser_args)
          .alias("additional-browser-args");
  return record.decode(in);
}

}  // namespace shell::modules
