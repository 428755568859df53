// The floor: one GTK window with one WebKitGTK web view that loads the loader
// page (and its script) from a custom scheme, and nothing else. Arguments:
// the folder holding loader.html and main.js, and the marker address told
// when the page's load event fires.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

// Handed to the scheme handler as a bare pointer, so it must live as long as requests can arrive;
// main keeps it on its stack past gtk_main.
struct Pages {
  std::string folder;
};

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* pages = static_cast<Pages*>(data);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  // The leading slash stays, so the name joins the folder directly: "/srv/a" and "/main.js" give
  // "/srv/a/main.js".
  const std::string name = path.empty() || path == "/" ? "/loader.html" : path;
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents((pages->folder + name).c_str(), &contents, &length, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes over the contents and releases them with g_free, so they are not freed here.
  // The unref below gives up only this function's reference.
  GInputStream* stream = g_memory_input_stream_new_from_data(contents, gssize(length), g_free);
  // The length test keeps the subtraction from wrapping on short names. Whatever does not end in
  // ".html" is served as JavaScript.
  const bool html = name.size() > 5 && name.substr(name.size() - 5) == ".html";
  webkit_uri_scheme_request_finish(request, stream, gint64(length),
                                   html ? "text/html" : "text/javascript");
  g_object_unref(stream);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  gtk_init(nullptr, nullptr);
  Pages pages{argv[1]};
  const std::string marker = argv[2];

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bench", serve, &pages, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The marker's answer is not read, so no-cors is enough to send the request to another origin.
  const std::string script = "if (window === window.top) addEventListener('load', () => fetch('" +
                             marker + "', {mode: 'no-cors'}));";
  // Injected at document start, so the listener is in place before the load event can fire.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  // The view is made with the manager that already holds the script, and loading starts only
  // afterwards, so the first page gets it.
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the window ends gtk_main, and with it the program.
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/loader.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
