/*
 * Answers desktop requests through GDK, GTK and GIO. Both monitor queries go through
 * describe_monitor, which turns GDK's coordinates into device pixels, and both clipboard calls
 * report trouble through one helper that fills the caller's error kind as well as the returned
 * result. Nothing is kept between calls: the state lives in GDK's default display and the desktop
 * clipboard, so GTK has to be initialised first.
 */
#include "shell/host/gtk/system_services.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cmath>

#include "shell/host/gtk/gobject_ptr.hpp"

namespace shell::host::gtk {

namespace {

// `error` may be null when the caller wants only the message. Success never writes to it, so the
// returned result has to be checked first.
support::Error clipboard_failure(runtime::ClipboardError* error, runtime::ClipboardFailure kind,
                                 const char* text) {
  if (error) *error = runtime::ClipboardError{kind, text};
  return support::error(text);
}

}  // namespace

std::optional<runtime::Monitor> describe_monitor(GdkMonitor* monitor) {
  if (!monitor) return std::nullopt;
  runtime::Monitor result;
  // GDK may not know the model and then returns null, which leaves the name at its default.
  if (const char* model = gdk_monitor_get_model(monitor)) result.name = model;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  // GDK gives geometry in application pixels, so size and position are both multiplied by the
  // scale: 1920x1080 at x = 1920 with scale 2 becomes 3840x2160 at x = 3840.
  const double scale = gdk_monitor_get_scale_factor(monitor);
  result.scale_factor = scale;
  result.size = {std::uint32_t(std::lround(area.width * scale)),
                 std::uint32_t(std::lround(area.height * scale))};
  result.position = {std::int32_t(std::lround(area.x * scale)),
                     std::int32_t(std::lround(area.y * scale))};
  return result;
}

std::vector<runtime::Monitor> all_monitors() {
  std::vector<runtime::Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    // A null monitor yields no value and is skipped, so the list can be shorter than `count`.
    if (auto monitor = describe_monitor(gdk_display_get_monitor(display, i))) {
      monitors.push_back(std::move(*monitor));
    }
  }
  return monitors;
}

std::optional<runtime::Monitor> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Without a designated primary monitor the first one stands in for it.
  if (!primary && gdk_display_get_n_monitors(display) > 0) {
    primary = gdk_display_get_monitor(display, 0);
  }
  return describe_monitor(primary);
}

support::Result<std::string> read_clipboard_text(runtime::ClipboardError* error) {
  // Both wait calls below run the main loop until the clipboard's owner answers, so other events
  // can be dispatched before this returns. The content can also change between them, which is why
  // the text is checked again after the first call said yes.
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!gtk_clipboard_wait_is_text_available(clipboard)) {
    return clipboard_failure(error, runtime::ClipboardFailure::kEmpty,
                             "the clipboard holds no text");
  }
  GCharPtr text(gtk_clipboard_wait_for_text(clipboard));
  if (!text) {
    return clipboard_failure(error, runtime::ClipboardFailure::kConversionFailure,
                             "the clipboard's content is not text");
  }
  return std::string(text.get());
}

support::Result<void> write_clipboard_text(const std::string& text,
                                           runtime::ClipboardError* error) {
  // Checked before the clipboard is touched, so a rejected text leaves the old content in place.
  // With an explicit length an embedded NUL byte fails too.
  if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr)) {
    return clipboard_failure(error, runtime::ClipboardFailure::kConversionFailure,
                             "the text is not valid UTF-8");
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), gint(text.size()));
  // Keeps the text available after the program ends where a clipboard
  // manager runs.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

support::Result<void> open_with_default_handler(const std::string& address) {
  GError* raw = nullptr;
  if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw)) {
    GErrorPtr error(raw);
    return support::error(error ? error->message : "no handler for this address");
  }
  return {};
}

// Returns once the program is started, without waiting for it or reporting its exit status.
// `argument` arrives as a single argument even when it contains spaces.
support::Result<void> start_program(const std::string& program, const std::string& argument) {
  // An argument vector, searched on PATH, never a shell command line.
  gchar* argv[] = {const_cast<gchar*>(program.c_str()), const_cast<gchar*>(argument.c_str()),
                   nullptr};
  GError* raw = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &raw)) {
    GErrorPtr error(raw);
    return support::error(error ? error->message : "the program could not be started");
  }
  return {};
}

}  // namespace shell::host::gtk
