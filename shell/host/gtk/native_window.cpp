/*
 * Builds one GTK top-level window around a WebKitGTK view and turns what both report into runtime
 * events for an observer. The constructor works in a fixed order: scripts and settings before the
 * view, signal handlers before the first load and before the window is shown. The static handlers
 * get the object back from their user-data pointer, so they are disconnected before it dies. Some
 * state lives between calls: the document number that ties page texts and scripts to one document,
 * the stage of a file drag, and the last size, position and scale seen.
 */
#include "shell/host/gtk/native_window.hpp"

#include <cmath>
#include <cstring>

#include "shell/host/gtk/host_channel_script.hpp"
#include "shell/host/gtk/load_failure.hpp"
#include "shell/host/gtk/page_protocol.hpp"
#include "shell/runtime/border_hit.hpp"

namespace shell::host::gtk {

namespace {

using runtime::border_hit;
using runtime::BorderEdge;

// Border band for undecorated windows, in logical pixels (5 physical pixels
// at 96 DPI, scaled with the window).
constexpr double kBorderBand = 5;

GdkWindowEdge gdk_edge(BorderEdge edge) {
  switch (edge) {
    case BorderEdge::kNorthWest:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case BorderEdge::kNorth:
      return GDK_WINDOW_EDGE_NORTH;
    case BorderEdge::kNorthEast:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case BorderEdge::kWest:
      return GDK_WINDOW_EDGE_WEST;
    case BorderEdge::kEast:
      return GDK_WINDOW_EDGE_EAST;
    case BorderEdge::kSouthWest:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
    case BorderEdge::kSouth:
      return GDK_WINDOW_EDGE_SOUTH;
    case BorderEdge::kSouthEast:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
  // Reached when no case matches; it gives the function a defined result on every path.
  return GDK_WINDOW_EDGE_EAST;
}

// The names are the CSS cursor names that gdk_cursor_new_from_name() understands;
// handle_border_message() passes them straight on.
const char* cursor_name(BorderEdge edge) {
  switch (edge) {
    case BorderEdge::kNorthWest:
      return "nw-resize";
    case BorderEdge::kNorth:
      return "n-resize";
    case BorderEdge::kNorthEast:
      return "ne-resize";
    case BorderEdge::kWest:
      return "w-resize";
    case BorderEdge::kEast:
      return "e-resize";
    case BorderEdge::kSouthWest:
      return "sw-resize";
    case BorderEdge::kSouth:
      return "s-resize";
    case BorderEdge::kSouthEast:
      return "se-resize";
  }
  return "default";
}

// Looks only at the types the drag source offers, without fetching data, so it is cheap enough to
// run on every drag motion. Atoms are interned, so comparing them as pointers is enough.
bool offers_files(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list) return true;
  }
  return false;
}

std::vector<std::string> dropped_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

NativeWindow::NativeWindow(runtime::WindowId id, WindowObserver& observer,
                           WebKitWebContext* context, WebKitWebView* related,
                           const runtime::WindowOptions& options,
                           const runtime::WebviewSettings& settings, GdkPixbuf* icon)
    : id_(id), observer_(observer) {
  window_ = ref_object(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  GtkWindow* w = window();
  requested_theme_ = runtime::requested_theme(options);
  maximizable_ = options.maximizable;
  minimizable_ = options.minimizable;
  file_drop_ = options.file_drop_enabled;

  gtk_window_set_title(w, options.title.c_str());
  if (icon) gtk_window_set_icon(w, icon);
  gtk_window_set_decorated(w, options.decorations);
  gtk_window_set_deletable(w, options.closable);
  gtk_window_set_keep_above(w, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, options.skip_taskbar);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_.get());
    // The visual has to be chosen before the window is realized. On a screen without an alpha
    // visual the window keeps its default one.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_.get(), visual);
    }
    gtk_widget_set_app_paintable(window_.get(), TRUE);
  }

  // The web view: its own script set over the shared engine context.
  content_ = GObjectPtr<WebKitUserContentManager>(webkit_user_content_manager_new());
  // Scripts go into every frame, subframes included, and run before the document's own. The
  // content manager takes its own reference, so ours is released right after adding.
  auto add_script = [this](const char* source) {
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
  };
  // Added ahead of the client's scripts so that its listeners are registered first.
  add_script(kHostChannelScript);
  for (const std::string& source : settings.scripts) add_script(source.c_str());

  GObjectPtr<WebKitSettings> web_settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(web_settings.get(), FALSE);
  // A document kept for going back would come back without a new window
  // object, so without the identity its texts and answers are tied to.
  webkit_settings_set_enable_page_cache(web_settings.get(), FALSE);
  if (options.user_agent) {
    webkit_settings_set_user_agent(web_settings.get(), options.user_agent->c_str());
  }
  // Music has to start with nobody at the PC to click: media with sound may
  // play without a user gesture (the engine's default allows only silent
  // autoplay). The policy is fixed when the view is made.
  GObjectPtr<WebKitWebsitePolicies> policies(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  // A related view shares the web process and the context of the view it is related to, so the
  // context argument is used only when there is no related view. The content manager and the
  // policies have to be passed at construction too, as these properties cannot be set afterwards.
  view_ = ref_object(GTK_WIDGET(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                             content_.get(), "settings", web_settings.get(), "website-policies",
                             policies.get(), nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                             content_.get(), "settings", web_settings.get(), "website-policies",
                             policies.get(), nullptr)));
  if (options.transparent) {
    // Alpha 0 lets the desktop show through wherever the page paints nothing; the window's own
    // visual and app-paintable flag above are the other half of this.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(web_view(), &clear);
  }
  gtk_container_add(GTK_CONTAINER(w), view_.get());
  gtk_widget_show(view_.get());

  // Size, limits and place; all in logical pixels.
  set_logical_size(options.width, options.height);
  gtk_window_set_resizable(w, options.resizable);
  // A limit takes effect only when both its width and its height are given; a width alone leaves
  // min_size_ empty. The same holds for the maximum.
  if (options.min_width && options.min_height) {
    min_size_ = runtime::LogicalSize{*options.min_width, *options.min_height};
  }
  if (options.max_width && options.max_height) {
    max_size_ = runtime::LogicalSize{*options.max_width, *options.max_height};
  }
  apply_size_limits();
  if (options.x && options.y) {
    gtk_window_move(w, screen_position(*options.x), screen_position(*options.y));
  }
  if (options.center) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  if (options.maximized) gtk_window_maximize(w);
  if (options.fullscreen) gtk_window_fullscreen(w);

  // Connected before the window is shown or realized below, because on_realize() has to catch that
  // first realization to apply the window functions and the theme variant.
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_.get(), "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_.get(), "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_.get(), "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_.get(), "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_.get(), "notify::scale-factor", G_CALLBACK(on_scale), this);
  g_signal_connect(window_.get(), "realize", G_CALLBACK(on_realize), this);
  g_signal_connect(view_.get(), "close", G_CALLBACK(on_page_close), this);
  g_signal_connect(view_.get(), "user-message-received", G_CALLBACK(on_user_message), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated),
                   this);
  g_signal_connect(view_.get(), "notify::zoom-level", G_CALLBACK(on_zoom), this);
  g_signal_connect(view_.get(), "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_.get(), "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_.get(), "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_.get(), "drag-data-received", G_CALLBACK(on_drag_data), this);

  // The settings object belongs to the screen and outlives this window, so the ids of both
  // handlers are kept for the destructor to disconnect.
  settings_ = ref_object(gtk_settings_get_for_screen(gtk_widget_get_screen(window_.get())));
  theme_name_handler_ = g_signal_connect(settings_.get(), "notify::gtk-theme-name",
                                         G_CALLBACK(on_system_theme), this);
  prefer_dark_handler_ =
      g_signal_connect(settings_.get(), "notify::gtk-application-prefer-dark-theme",
                       G_CALLBACK(on_system_theme), this);

  // Sets the baseline for on_scale(), which reports only a change from this value.
  last_scale_ = scale();
  if (options.focus) gtk_widget_grab_focus(view_.get());
  webkit_web_view_load_uri(web_view(), settings.start_url.c_str());
  if (options.visible) {
    gtk_widget_show(window_.get());
  } else {
    // A hidden window still exists for the window system, titled and sized,
    // so it can be shown later exactly as built.
    gtk_widget_realize(window_.get());
  }
}

// The pending idle call and the signal handlers hold a bare pointer to this object, so they go
// first. Since on_destroy() is already disconnected when the widget is destroyed, deleting a
// window that is still open reports no Destroyed event; call destroy() first if the observer needs
// one.
NativeWindow::~NativeWindow() {
  if (drag_left_source_) g_source_remove(drag_left_source_);
  g_signal_handler_disconnect(settings_.get(), theme_name_handler_);
  g_signal_handler_disconnect(settings_.get(), prefer_dark_handler_);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

// The widget's destroy signal runs on_destroy(), which sets destroyed_ and reports the event, so a
// second call does nothing.
void NativeWindow::destroy() {
  if (!destroyed_) gtk_widget_destroy(window_.get());
}

void NativeWindow::report(const runtime::WindowEvent& event) {
  observer_.window_event(id_, event);
}

// ---- what the page and the window system report ----

gboolean NativeWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  const std::string_view name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // Each new top document announces its number here. From then on texts from the previous document
  // are dropped and evaluate_in_document() refuses scripts meant for it.
  if (name == kDocumentStartedMessage) {
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(t)"))) {
      guint64 document = 0;
      g_variant_get(parameters, "(t)", &document);
      window->document_ = document;
    }
    return TRUE;
  }
  if (name != kPageMessageMessage) return FALSE;
  // A message with a known name but the wrong shape is swallowed: TRUE tells the engine it was
  // handled.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tss)"))) return TRUE;
  guint64 document = 0;
  const gchar* source = nullptr;
  const gchar* text = nullptr;
  // The & in the format borrows the strings from the variant instead of copying them, so they must
  // not be freed and are valid only as long as the message's parameters. The observer therefore
  // gets a std::string copy of the body.
  g_variant_get(parameters, "(t&s&s)", &document, &source, &text);
  const std::string_view body = text;
  // Tested before the document number, so that moves and presses over a subframe, which also runs
  // the channel script, reach the border handling.
  if (body == kLeftMouseDown || body == kMouseMove) {
    window->handle_border_message(body == kLeftMouseDown);
    return TRUE;
  }
  // A text of a top document that is no longer the window's (it posted
  // before the next one came, from another web process) is dropped; a
  // subframe's text (document 0) goes on untied, to be refused.
  if (document != 0 && document != window->document_) return TRUE;
  window->observer_.page_message(
      window->id_, runtime::PageMessage{std::string(body), document ? source : "", document});
  return TRUE;
}

gboolean NativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  window->observer_.close_requested(window->id_);
  return TRUE;  // the host decides whether and when to destroy
}

void NativeWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  // GTK may emit destroy more than once for a widget; the flag keeps the report to a single one.
  if (window->destroyed_) return;
  window->destroyed_ = true;
  window->report(runtime::event::Destroyed{});
}

// GTK sends this event for moves and for resizes alike, so each value is compared with the last
// one seen and only real changes are reported. Returning FALSE lets GTK go on with its own
// handling of the new size.
gboolean NativeWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  const runtime::PhysicalSize size = window->inner_size();
  if (!(size == window->last_size_)) {
    window->last_size_ = size;
    window->report(runtime::event::Resized{size});
  }
  const runtime::PhysicalPosition position = window->outer_position();
  // last_position_ starts out empty, so the first configure event reports a position even if it is
  // 0, 0.
  if (!window->last_position_ || !(*window->last_position_ == position)) {
    window->last_position_ = position;
    window->report(runtime::event::Moved{position});
  }
  return FALSE;
}

gboolean NativeWindow::on_focus_in(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  // Hands the keyboard to the page whenever the window becomes active, so that keys reach it
  // without a click first.
  gtk_widget_grab_focus(window->view_.get());
  window->report(runtime::event::Focused{true});
  return FALSE;
}

gboolean NativeWindow::on_focus_out(GtkWidget*, GdkEventFocus*, gpointer self) {
  static_cast<NativeWindow*>(self)->report(runtime::event::Focused{false});
  return FALSE;
}

void NativeWindow::on_scale(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  const double scale = window->scale();
  if (scale == window->last_scale_) return;
  window->last_scale_ = scale;
  window->report(runtime::event::ScaleChanged{scale, window->inner_size()});
}

void NativeWindow::on_system_theme(GObject*, GParamSpec*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  if (window->requested_theme_) return;  // a fixed theme does not follow the system
  window->report(runtime::event::ThemeChanged{window->theme()});
}

// The GDK window exists only from this point on, and both calls return without effect when there
// is none.
void NativeWindow::on_realize(GtkWidget*, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  window->apply_window_functions();
  window->apply_theme_variant();
}

void NativeWindow::on_page_close(WebKitWebView*, gpointer self) {
  // window.close() in the page: the window goes the way of any other close.
  static_cast<NativeWindow*>(self)->destroy();
}

void NativeWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) {
  // Reported for the top frame only. The engine reports the commit before the
  // new document runs a script, so nothing the new page asks for is lost.
  auto* window = static_cast<NativeWindow*>(self);
  // Start, redirect and finish are ignored; the commit is the moment when the old document gives
  // way to the new one.
  if (load_event != WEBKIT_LOAD_COMMITTED) return;
  window->report(runtime::event::DocumentEnded{});
  // Set by on_load_failed() when an error page is expected. That page's commit still ends the old
  // document but must not pass for a loaded page, so the flag is used up here and the next commit
  // counts normally again.
  if (window->error_page_due_) {
    window->error_page_due_ = false;
  } else {
    window->report(runtime::event::PageLoaded{window->current_url()});
  }
}

gboolean NativeWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent load_event,
                                      gchar* failing_uri, GError* error, gpointer self) {
  // Only a load that failed before its commit leaves the window without its
  // page; the engine then shows its error page (this handler lets it).
  auto* window = static_cast<NativeWindow*>(self);
  if (load_event == WEBKIT_LOAD_COMMITTED || load_event == WEBKIT_LOAD_FINISHED) return FALSE;
  // Assigned rather than only set, so a cancelled load also clears a flag left over from an
  // earlier failure. It is in place before the report, and so before the error page's commit.
  window->error_page_due_ = shows_error_page(error);
  window->report(
      runtime::event::LoadFailed{failing_uri ? failing_uri : "", failed_for_network(error)});
  return FALSE;
}

void NativeWindow::on_web_process_terminated(WebKitWebView* view,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer self) {
  // The shell's pages share one web process, so a crash takes every page at
  // once, the loader's supervising script included: each page loads again,
  // and the loader's script takes up the player window it finds. A page that
  // crashes again within a few seconds is left as it is rather than reloaded
  // in a loop.
  auto* window = static_cast<NativeWindow*>(self);
  // Reported for every kind of termination, also the one asked for through the API, since the
  // document is gone in each case.
  window->report(runtime::event::DocumentEnded{});
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  const gint64 now = g_get_monotonic_time();
  constexpr gint64 kCrashLoop = 5 * G_USEC_PER_SEC;
  // Times are in microseconds, so the limit is 5,000,000. After a reload at 10 s, a crash at 13 s
  // leaves the page as it is, while one at 15 s or later reloads it. The monotonic clock keeps a
  // change of the system time from upsetting this.
  if (window->last_crash_reload_ && now - *window->last_crash_reload_ < kCrashLoop) return;
  window->last_crash_reload_ = now;
  webkit_web_view_reload(view);
}

void NativeWindow::on_zoom(GObject*, GParamSpec*, gpointer self) {
  // Pages are never zoomed, whatever asked for it.
  WebKitWebView* view = static_cast<NativeWindow*>(self)->web_view();
  // Setting the level triggers this handler again; the comparison ends that second round, because
  // the level is then 1.0.
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// ---- file drop: files dragged onto the window go to the shell, not the page ----

gboolean NativeWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                      guint time, gpointer self) {
  // The drag handlers share drop_stage_. It goes from kNone to kHover when the file list is
  // requested, to kHovering once the list has come and been reported, to kDrop when the files are
  // let go, and back to kNone after the drop or a cancellation. While drops are disabled or the
  // drag carries no files, FALSE leaves the drag to the engine.
  auto* window = static_cast<NativeWindow*>(self);
  if (!window->file_drop_ || !offers_files(context)) return FALSE;
  // The pointer is back over the view, so the cancellation that an earlier leave scheduled no
  // longer applies.
  if (window->drag_left_source_) {
    g_source_remove(window->drag_left_source_);
    window->drag_left_source_ = 0;
  }
  // Motion events repeat while the pointer moves; the stage check requests the list once per drag.
  // The answer arrives later in on_drag_data().
  if (window->drop_stage_ == DropStage::kNone) {
    window->drop_stage_ = DropStage::kHover;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;  // the engine never sees the drag
}

void NativeWindow::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  if (window->drop_stage_ == DropStage::kNone || window->drop_stage_ == DropStage::kDrop) return;
  // Keeps the web view's own handler from seeing the end of a drag whose motion was kept from it.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // A drop is announced by a leave first; only a leave without a drop is a
  // cancellation, so decide once the drop had its chance.
  if (!window->drag_left_source_) window->drag_left_source_ = g_idle_add(on_drag_left, window);
}

gboolean NativeWindow::on_drag_left(gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  // Returning G_SOURCE_REMOVE ends the source, so the id is cleared to keep the destructor and the
  // other drag handlers from removing a source that no longer exists.
  window->drag_left_source_ = 0;
  if (window->drop_stage_ == DropStage::kHover || window->drop_stage_ == DropStage::kHovering) {
    window->drop_stage_ = DropStage::kNone;
    window->report(runtime::event::FileDrop{runtime::event::DropKind::kCancelled, {}});
  }
  return G_SOURCE_REMOVE;
}

gboolean NativeWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                    guint time, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  // The drag was never taken up in on_drag_motion(), so the engine gets the drop.
  if (window->drop_stage_ == DropStage::kNone) return FALSE;
  if (window->drag_left_source_) {
    g_source_remove(window->drag_left_source_);
    window->drag_left_source_ = 0;
  }
  // Set before the data is requested, because on_drag_data() tells a drop's answer from a hover's
  // by the stage alone. It also stops on_drag_leave() from scheduling a cancellation.
  window->drop_stage_ = DropStage::kDrop;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void NativeWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint,
                                GtkSelectionData* data, guint, guint time, gpointer self) {
  auto* window = static_cast<NativeWindow*>(self);
  const DropStage stage = window->drop_stage_;
  // Data that none of these handlers is waiting for is left to the web view.
  if (stage != DropStage::kHover && stage != DropStage::kDrop) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> paths = dropped_paths(data);
  if (stage == DropStage::kHover) {
    window->drop_stage_ = DropStage::kHovering;
    window->report(runtime::event::FileDrop{runtime::event::DropKind::kHover, std::move(paths)});
    return;
  }
  // The stage is reset and the drag finished before the observer hears of the drop, so a new drag
  // can begin from a settled state. The FALSE tells the source not to delete its files.
  window->drop_stage_ = DropStage::kNone;
  gtk_drag_finish(context, TRUE, FALSE, time);
  window->report(runtime::event::FileDrop{runtime::event::DropKind::kDrop, std::move(paths)});
}

// ---- border resizing of undecorated windows ----

void NativeWindow::handle_border_message(bool press) {
  // Runs for each mouse move and left press the channel script posts. The texts carry no
  // coordinates, so the pointer's position is read from the window system at this moment. A move
  // only updates the cursor; a press on the border hands the resize to the window manager.
  GtkWindow* w = window();
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  GdkWindow* view_window = gtk_widget_get_window(view_.get());
  if (!gdk_window || !view_window) return;
  std::optional<BorderEdge> edge;
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(gdk_window)));
  // For a decorated, fixed-size or maximized window edge stays empty, so a move restores the
  // cursor if needed and a press does nothing.
  if (!gtk_window_get_decorated(w) && gtk_window_get_resizable(w) && !gtk_window_is_maximized(w)) {
    double x = 0, y = 0;
    gdk_window_get_device_position_double(gdk_window, pointer, &x, &y, nullptr);
    edge = border_hit(x, y, gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window),
                      kBorderBand);
  }
  if (!press) {
    if (edge) {
      GObjectPtr<GdkCursor> cursor(
          gdk_cursor_new_from_name(gdk_window_get_display(view_window), cursor_name(*edge)));
      // Set on the view's GDK window because the view covers the whole top-level window, border
      // band included.
      gdk_window_set_cursor(view_window, cursor.get());
      border_cursor_ = true;
    } else if (border_cursor_) {
      gdk_window_set_cursor(view_window, nullptr);
      border_cursor_ = false;
    }
    return;
  }
  if (!edge) return;  // a press inside the page is the page's
  gint root_x = 0, root_y = 0;
  gdk_device_get_position(pointer, nullptr, &root_x, &root_y);
  // The window manager expects the button, here 1 for the left one, and the pointer's position
  // relative to the screen rather than to the window.
  gtk_window_begin_resize_drag(w, gdk_edge(*edge), 1, root_x, root_y, GDK_CURRENT_TIME);
}

// ---- geometry helpers ----

double NativeWindow::scale() const {
  return gtk_widget_get_scale_factor(window_.get());
}

// GTK measures in logical pixels and the runtime in physical ones, so 800 x 600 at scale 2 is
// returned as 1600 x 1200.
runtime::PhysicalSize NativeWindow::inner_size() const {
  gint width = 0, height = 0;
  gtk_window_get_size(window(), &width, &height);
  const double s = scale();
  return {std::uint32_t(std::lround(width * s)), std::uint32_t(std::lround(height * s))};
}

runtime::PhysicalPosition NativeWindow::outer_position() const {
  const double s = scale();
  // The frame extents include the window manager's decorations. Before realization there is no GDK
  // window to ask, so the position GTK has on record is used.
  if (GdkWindow* gdk_window = gtk_widget_get_window(window_.get())) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    return {std::int32_t(std::lround(frame.x * s)), std::int32_t(std::lround(frame.y * s))};
  }
  gint x = 0, y = 0;
  gtk_window_get_position(window(), &x, &y);
  return {std::int32_t(std::lround(x * s)), std::int32_t(std::lround(y * s))};
}

// A requested theme wins outright. Otherwise the system counts as dark if it prefers dark variants
// or if its theme name ends in "-dark", in any letter case.
runtime::Theme NativeWindow::theme() const {
  if (requested_theme_) return *requested_theme_;
  gboolean prefer_dark = FALSE;
  GCharPtr name;
  gchar* raw_name = nullptr;
  g_object_get(settings_.get(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  // Takes ownership of the string g_object_get() allocated; theme_name below only points into it,
  // so name has to stay alive until the end.
  name.reset(raw_name);
  const std::string_view theme_name = name ? name.get() : "";
  // For "Adwaita-dark", 12 characters long, the comparison starts at index 7 and sees "-dark". The
  // length check keeps the subtraction from wrapping for short names, and the suffix runs to the
  // string's end, so data() is properly terminated.
  const bool dark_name =
      theme_name.size() >= 5 &&
      g_ascii_strcasecmp(theme_name.substr(theme_name.size() - 5).data(), "-dark") == 0;
  return prefer_dark || dark_name ? runtime::Theme::kDark : runtime::Theme::kLight;
}

// The default size applies to a window not shown yet, the resize to one already on screen; making
// both calls covers either case.
void NativeWindow::set_logical_size(double width, double height) {
  const int w = screen_extent(width);
  const int h = screen_extent(height);
  gtk_window_set_default_size(window(), w, h);
  gtk_window_resize(window(), w, h);
}

// GTK reads only the fields whose hint bit is set. With neither limit present the hints are 0,
// which lifts limits set earlier.
void NativeWindow::apply_size_limits() {
  GdkGeometry geometry{};
  int hints = 0;
  if (min_size_) {
    geometry.min_width = screen_extent(min_size_->width);
    geometry.min_height = screen_extent(min_size_->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (max_size_) {
    geometry.max_width = screen_extent(max_size_->width);
    geometry.max_height = screen_extent(max_size_->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window(), nullptr, &geometry, GdkWindowHints(hints));
}

void NativeWindow::apply_window_functions() {
  // The window manager offers the maximise and minimise buttons as these
  // functions allow; GTK has no per-button switch of its own.
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  if (!gdk_window) return;
  // Together with GDK_FUNC_ALL the other bits have the opposite sense: they name the functions to
  // take away. GDK_FUNC_ALL | GDK_FUNC_MAXIMIZE thus allows everything except maximising.
  int disabled = 0;
  if (!maximizable_) disabled |= GDK_FUNC_MAXIMIZE;
  if (!minimizable_) disabled |= GDK_FUNC_MINIMIZE;
  if (!gtk_window_get_deletable(window())) disabled |= GDK_FUNC_CLOSE;
  if (!gtk_window_get_resizable(window())) disabled |= GDK_FUNC_RESIZE;
  gdk_window_set_functions(gdk_window, GdkWMFunction(GDK_FUNC_ALL | disabled));
}

void NativeWindow::apply_theme_variant() {
  // The title bar follows the window's theme through the variant hint the
  // window managers of GTK desktops read.
  GdkWindow* gdk_window = gtk_widget_get_window(window_.get());
  // A window that follows the system gets no hint, which leaves the title bar to the desktop's own
  // theme.
  if (!gdk_window || !requested_theme_) return;
  const char* variant = *requested_theme_ == runtime::Theme::kDark ? "dark" : "light";
  // The property is made of 8-bit units and its length leaves out the terminating zero: 4 for
  // "dark", 5 for "light".
  gdk_property_change(gdk_window, gdk_atom_intern_static_string("_GTK_THEME_VARIANT"),
                      gdk_atom_intern_static_string("UTF8_STRING"), 8, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(variant), int(std::strlen(variant)));
}

// Asks by GDK window where one exists; before realization the monitor is found from the position
// GTK has on record.
GdkMonitor* NativeWindow::monitor() const {
  GdkDisplay* display = gtk_widget_get_display(window_.get());
  if (GdkWindow* gdk_window = gtk_widget_get_window(window_.get())) {
    return gdk_display_get_monitor_at_window(display, gdk_window);
  }
  gint x = 0, y = 0;
  gtk_window_get_position(window(), &x, &y);
  return gdk_display_get_monitor_at_point(display, x, y);
}

// ---- queries ----

void NativeWindow::evaluate_script(const std::string& script) {
  // Runs in the page's main script world. No callback is passed, so neither the result nor a
  // script error comes back to the caller.
  webkit_web_view_evaluate_javascript(web_view(), script.c_str(), gssize(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void NativeWindow::evaluate_in_document(runtime::DocumentId document, const std::string& script) {
  // Number 0 stands for no top document, and any number other than the current one belongs to a
  // document already replaced; the script is dropped without notice.
  if (document == 0 || document != document_) return;
  // The engine may have moved to the next document before the script gets
  // there: the document's own check, which page scripts can neither replace
  // nor fool, decides in the page.
  const std::string checked = std::string("if (window.") + kDocumentCheckName + " && window." +
                              kDocumentCheckName + "('" + std::to_string(document) +
                              "') === true) {\n" + script + "\n}";
  evaluate_script(checked);
}

void NativeWindow::load_url(const std::string& url) {
  webkit_web_view_load_uri(web_view(), url.c_str());
}

std::string NativeWindow::current_url() const {
  // The address is null until a load has been requested; callers get an empty string instead.
  const gchar* uri = webkit_web_view_get_uri(web_view());
  return uri ? uri : "";
}

runtime::WindowState NativeWindow::state() const {
  runtime::WindowState state;
  GtkWindow* w = window();
  const double s = scale();
  state.scale_factor = s;
  state.inner_size = inner_size();
  state.outer_position = outer_position();
  state.outer_size = state.inner_size;
  state.inner_position = state.outer_position;
  GdkWindowState flags = GdkWindowState(0);
  if (GdkWindow* gdk_window = gtk_widget_get_window(window_.get())) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    state.outer_size = {std::uint32_t(std::lround(frame.width * s)),
                        std::uint32_t(std::lround(frame.height * s))};
    gint x = 0, y = 0;
    // The origin is the top left corner of the client area on the screen, whereas the frame's
    // corner includes the decorations.
    gdk_window_get_origin(gdk_window, &x, &y);
    state.inner_position = {std::int32_t(std::lround(x * s)), std::int32_t(std::lround(y * s))};
    flags = gdk_window_get_state(gdk_window);
  }
  state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
  state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
  state.maximized = gtk_window_is_maximized(w);
  state.focused = gtk_window_is_active(w);
  state.decorated = gtk_window_get_decorated(w);
  state.resizable = gtk_window_get_resizable(w);
  // These two come from the stored options because GTK keeps no such properties; the values around
  // them are read live from the window.
  state.maximizable = maximizable_;
  state.minimizable = minimizable_;
  state.closable = gtk_window_get_deletable(w);
  state.visible = gtk_widget_get_visible(window_.get());
  const gchar* title = gtk_window_get_title(w);
  state.title = title ? title : "";
  state.theme = theme();
  return state;
}

}  // namespace shell::host::gtk
