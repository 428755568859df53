#pragma once

// One top-level GTK window with its web view: built from the window options,
// reporting what happens to it, and carrying out the manage commands.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/host/gtk/gobject_ptr.hpp"
#include "shell/runtime/host.hpp"
#include "shell/support/pixels.hpp"

namespace shell::host::gtk {

// Pages may ask for any position or size; the X protocol carries 16-bit
// positions and sizes.
inline int screen_position(double logical) {
  return support::pixels_within(logical, -32768, 32767);
}
inline int screen_extent(double logical) {
  return support::pixels_within(logical, 1, 32767);
}

// What a window tells its host, on the main thread.
class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual void page_message(runtime::WindowId window, runtime::PageMessage message) = 0;
  virtual void close_requested(runtime::WindowId window) = 0;
  // Destroyed comes last and exactly once.
  virtual void window_event(runtime::WindowId window, const runtime::WindowEvent& event) = 0;
};

class NativeWindow {
 public:
  // With `related` the web view shares that view's web process.
  NativeWindow(runtime::WindowId id, WindowObserver& observer, WebKitWebContext* context,
               WebKitWebView* related, const runtime::WindowOptions& options,
               const runtime::WebviewSettings& settings, GdkPixbuf* icon);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  runtime::WindowId id() const { return id_; }
  WebKitWebView* web_view() const { return WEBKIT_WEB_VIEW(view_.get()); }
  bool destroyed() const { return destroyed_; }

  void destroy();
  void evaluate_script(const std::string& script);
  // Runs `script` only while `document` is the top document, in the engine
  // as well: a script that reaches the next document is dropped there.
  void evaluate_in_document(runtime::DocumentId document, const std::string& script);
  runtime::DocumentId document() const { return document_; }
  void load_url(const std::string& url);
  std::string current_url() const;
  runtime::WindowState state() const;
  support::Result<void> apply(const runtime::WindowCommand& command);
  GdkMonitor* monitor() const;

 private:
  struct Commands;
  friend struct Commands;

  GtkWindow* window() const { return GTK_WINDOW(window_.get()); }
  double scale() const;
  runtime::PhysicalSize inner_size() const;
  runtime::PhysicalPosition outer_position() const;
  runtime::Theme theme() const;
  void apply_size_limits();
  void apply_window_functions();
  void apply_theme_variant();
  void set_logical_size(double width, double height);
  void handle_border_message(bool press);
  void report(const runtime::WindowEvent& event);

  static gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static void on_system_theme(GObject*, GParamSpec*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);
  static void on_page_close(WebKitWebView*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent load_event, gchar* failing_uri,
                                 GError* error, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self);
  static void on_zoom(GObject*, GParamSpec*, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer self);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                           gpointer self);
  static gboolean on_drag_left(gpointer self);

  runtime::WindowId id_;
  WindowObserver& observer_;
  GObjectPtr<GtkWidget> window_;
  GObjectPtr<GtkWidget> view_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<GtkSettings> settings_;  // the system theme lives here
  gulong theme_name_handler_ = 0;
  gulong prefer_dark_handler_ = 0;

  std::optional<runtime::Theme> requested_theme_;
  bool maximizable_ = true;
  bool minimizable_ = true;
  std::optional<runtime::LogicalSize> min_size_;
  std::optional<runtime::LogicalSize> max_size_;
  runtime::PhysicalSize last_size_;
  std::optional<runtime::PhysicalPosition> last_position_;
  double last_scale_ = 1;
  bool border_cursor_ = false;
  bool destroyed_ = false;
  std::optional<gint64> last_crash_reload_;  // monotonic microseconds
  // A load failed before its commit: the next commit is the engine's error
  // page in its place, not a page that loaded.
  bool error_page_due_ = false;
  // The top document as the web process last announced it: texts of any
  // other are from a document that has ended.
  runtime::DocumentId document_ = 0;

  // File drops taken over from the page.
  enum class DropStage { kNone, kHover, kHovering, kDrop };
  bool file_drop_ = true;
  DropStage drop_stage_ = DropStage::kNone;
  guint drag_left_source_ = 0;
};

}  // namespace shell::host::gtk
