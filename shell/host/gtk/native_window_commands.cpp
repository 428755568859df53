// The manage commands a page may apply to a window.

#include <cmath>
#include <type_traits>

#include "shell/host/gtk/icon_pixbuf.hpp"
#include "shell/host/gtk/native_window.hpp"
#include "shell/support/overloaded.hpp"

namespace shell::host::gtk {

namespace {

// Physical sizes are divided by the scale as floating point, so 1601x900 at scale 2 becomes
// 800.5x450 and nothing is rounded here. A size that is already logical comes back unchanged,
// whatever the scale. The scale must not be zero.
runtime::LogicalSize to_logical(const runtime::Size& size, double scale) {
  if (const auto* physical = std::get_if<runtime::PhysicalSize>(&size)) {
    return {physical->width / scale, physical->height / scale};
  }
  return std::get<runtime::LogicalSize>(size);
}

// Same rule as for sizes, with the sign kept: x = -300 at scale 1.5 gives -200. Limiting to the
// screen range is left to the caller.
runtime::LogicalPosition to_logical(const runtime::Position& position, double scale) {
  if (const auto* physical = std::get_if<runtime::PhysicalPosition>(&position)) {
    return {physical->x / scale, physical->y / scale};
  }
  return std::get<runtime::LogicalPosition>(position);
}

}  // namespace

// Picks one lambda by the type held in the command and runs it before returning, which is why
// capturing locals by reference works. The lambdas spell out the same return type because
// std::visit needs a single one, and a bare {} would not tell it. An empty result means the
// request was handed to GTK, not that the window manager has carried it out; only centring and
// setting an icon report errors of their own.
support::Result<void> NativeWindow::apply(const runtime::WindowCommand& command) {
  namespace cmd = runtime::command;
  GtkWindow* w = window();
  GtkWidget* widget = window_.get();
  return std::visit(support::Overloaded{
                        [&](const cmd::Center&) -> support::Result<void> {
                          GdkMonitor* target = monitor();
                          if (!target) return support::error("no monitor to centre the window on");
                          GdkRectangle area;
                          // The work area leaves out panels and docks, and its origin is not zero
                          // on a monitor placed to the right of or below another.
                          gdk_monitor_get_workarea(target, &area);
                          gint width = 0, height = 0;
                          // This size lacks the window manager's frame. It serves only while the
                          // window is unrealized and has no GdkWindow to ask.
                          gtk_window_get_size(w, &width, &height);
                          if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
                            GdkRectangle frame;
                            // The frame extents include title bar and borders. Without them a
                            // decorated window would sit off centre by half of what the frame
                            // adds.
                            gdk_window_get_frame_extents(gdk_window, &frame);
                            width = frame.width;
                            height = frame.height;
                          }
                          // With a work area at x = 1920, 1920 wide, and a frame 800 wide, x is
                          // 1920 + 560 = 2480. A frame wider than the area gives a negative
                          // offset, so it sticks out equally on both sides.
                          gtk_window_move(w, area.x + (area.width - width) / 2,
                                          area.y + (area.height - height) / 2);
                          return {};
                        },
                        [&](const cmd::RequestUserAttention& c) -> support::Result<void> {
                          // X11 has one urgency hint for both kinds.
                          gtk_window_set_urgency_hint(w, c.kind.has_value());
                          return {};
                        },
                        [&](const cmd::SetResizable& c) -> support::Result<void> {
                          // No member mirrors this flag: GtkWindow holds it, so it is set before
                          // the window functions are applied again.
                          gtk_window_set_resizable(w, c.value);
                          apply_window_functions();
                          return {};
                        },
                        [&](const cmd::SetMaximizable& c) -> support::Result<void> {
                          // Stored first, because apply_window_functions() takes no argument and
                          // can learn the new value only from the member.
                          maximizable_ = c.value;
                          apply_window_functions();
                          return {};
                        },
                        [&](const cmd::SetMinimizable& c) -> support::Result<void> {
                          minimizable_ = c.value;
                          apply_window_functions();
                          return {};
                        },
                        [&](const cmd::SetClosable& c) -> support::Result<void> {
                          // As with resizable, GtkWindow keeps the value and the class has no copy
                          // of it.
                          gtk_window_set_deletable(w, c.value);
                          apply_window_functions();
                          return {};
                        },
                        [&](const cmd::SetTitle& c) -> support::Result<void> {
                          gtk_window_set_title(w, c.title.c_str());
                          return {};
                        },
                        [&](const cmd::Maximize&) -> support::Result<void> {
                          // Only a request to the window manager: state read straight afterwards
                          // may still be the old one.
                          gtk_window_maximize(w);
                          return {};
                        },
                        [&](const cmd::Unmaximize&) -> support::Result<void> {
                          gtk_window_unmaximize(w);
                          return {};
                        },
                        [&](const cmd::Minimize&) -> support::Result<void> {
                          gtk_window_iconify(w);
                          return {};
                        },
                        [&](const cmd::Unminimize&) -> support::Result<void> {
                          gtk_window_deiconify(w);
                          return {};
                        },
                        [&](const cmd::Show&) -> support::Result<void> {
                          // Shows the top-level alone; gtk_widget_show does not reach down to
                          // child widgets.
                          gtk_widget_show(widget);
                          return {};
                        },
                        [&](const cmd::Hide&) -> support::Result<void> {
                          gtk_widget_hide(widget);
                          return {};
                        },
                        [&](const cmd::SetDecorations& c) -> support::Result<void> {
                          gtk_window_set_decorated(w, c.value);
                          return {};
                        },
                        [&](const cmd::SetAlwaysOnTop& c) -> support::Result<void> {
                          gtk_window_set_keep_above(w, c.value);
                          return {};
                        },
                        [&](const cmd::SetSize& c) -> support::Result<void> {
                          // The scale is read when the command runs, so a physical size is
                          // converted for the monitor scale of that moment.
                          const runtime::LogicalSize size = to_logical(c.size, scale());
                          set_logical_size(size.width, size.height);
                          return {};
                        },
                        [&](const cmd::SetMinSize& c) -> support::Result<void> {
                          // A command without a size lifts the limit. Limits are kept in logical
                          // units, and both branches go on to apply_size_limits() so that clearing
                          // takes effect too.
                          if (c.size) {
                            min_size_ = to_logical(*c.size, scale());
                          } else {
                            min_size_.reset();
                          }
                          apply_size_limits();
                          return {};
                        },
                        [&](const cmd::SetMaxSize& c) -> support::Result<void> {
                          if (c.size) {
                            max_size_ = to_logical(*c.size, scale());
                          } else {
                            max_size_.reset();
                          }
                          apply_size_limits();
                          return {};
                        },
                        [&](const cmd::SetPosition& c) -> support::Result<void> {
                          const runtime::LogicalPosition position = to_logical(c.position, scale());
                          // GTK moves windows in logical pixels. A physical x of 3000 at scale 2
                          // becomes 1500, and screen_position() then holds it within the 16-bit
                          // range.
                          gtk_window_move(w, screen_position(position.x),
                                          screen_position(position.y));
                          return {};
                        },
                        [&](const cmd::SetFullscreen& c) -> support::Result<void> {
                          if (c.value) {
                            gtk_window_fullscreen(w);
                          } else {
                            gtk_window_unfullscreen(w);
                          }
                          return {};
                        },
                        [&](const cmd::SetFocus&) -> support::Result<void> {
                          // Presenting also shows a hidden window and restores a minimized one.
                          // The focus grab after it picks the web view inside the window, so that
                          // keys go to the page.
                          gtk_window_present(w);
                          gtk_widget_grab_focus(view_.get());
                          return {};
                        },
                        [&](const cmd::SetIcon& c) -> support::Result<void> {
                          // Four bytes per pixel: a 32x32 icon needs exactly 4096. Zero sides are
                          // refused separately, since an empty buffer would otherwise match them.
                          // The cast makes the product a size_t from the first factor on. The
                          // length must be checked here because pixbuf_from_rgba() gets only a
                          // pointer and the two sides.
                          if (c.icon.width == 0 || c.icon.height == 0 ||
                              c.icon.rgba.size() != std::size_t(c.icon.width) * c.icon.height * 4) {
                            return support::error("the icon's pixels do not match its size");
                          }
                          GObjectPtr<GdkPixbuf> pixbuf =
                              pixbuf_from_rgba(c.icon.rgba.data(), c.icon.width, c.icon.height);
                          // GTK takes its own reference to the icon, so the local one may be
                          // dropped on return.
                          gtk_window_set_icon(w, pixbuf.get());
                          return {};
                        },
                        [&](const cmd::SetSkipTaskbar& c) -> support::Result<void> {
                          // A hint only; whether the taskbar leaves the window out is up to the
                          // desktop.
                          gtk_window_set_skip_taskbar_hint(w, c.value);
                          return {};
                        },
                    },
                    command);
}

}  // namespace shell::host::gtk
