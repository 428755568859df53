/*
 * Builds a WebKitGTK context whose website data, cache and cookies all lie under one folder.
 * Creation runs from the folder to the data manager on it, then to the context on that, and only
 * then sets cookies, languages and the app scheme. Failing to make the folder is the one error it
 * reports.
 */
#include "shell/host/gtk/web_context.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace shell::host::gtk {

std::string data_folder_for(const std::string& identifier) {
  GCharPtr path(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  return path.get();
}

std::string user_interface_language() {
  // The first name GLib derives from LANGUAGE / LC_ALL / LC_MESSAGES / LANG,
  // without codeset or modifier: "ru_RU.UTF-8@x" -> "ru-RU".
  for (const gchar* const* name = g_get_language_names(); *name; ++name) {
    std::string_view locale = *name;
    // GLib closes its list with "C", so a list holding nothing else falls through to the empty
    // result.
    if (locale == "C" || locale == "POSIX" || locale.empty()) continue;
    // Without a codeset or modifier the search gives npos and the whole name stays: "de_AT"
    // becomes "de-AT".
    locale = locale.substr(0, locale.find_first_of(".@"));
    std::string tag(locale);
    for (char& c : tag) {
      if (c == '_') c = '-';
    }
    return tag;
  }
  return {};
}

// `user_data` is registered without a destroy notifier, so the caller keeps it valid for as long
// as `on_app_request` can run.
support::Result<WebContext> WebContext::create(const std::string& data_folder,
                                               const std::string& page_extension_folder,
                                               WebKitURISchemeRequestCallback on_app_request,
                                               gpointer user_data) {
  // A folder that already exists counts as success and keeps its mode; 0700 applies only to
  // folders made here.
  if (g_mkdir_with_parents(data_folder.c_str(), 0700) != 0) {
    const int code = errno;
    return support::error(g_strerror(code));
  }
  GCharPtr cache(g_build_filename(data_folder.c_str(), "cache", nullptr));
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache.get(), nullptr));
  GObjectPtr<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(data.get()));

  // Before the first web view: every web process of the context loads it.
  webkit_web_context_set_web_extensions_directory(context.get(), page_extension_folder.c_str());

  // WebKit keeps cookies in memory unless a file is named, even with a base data directory set.
  GCharPtr cookies(g_build_filename(data_folder.c_str(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(data.get()), cookies.get(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);

  const std::string language = user_interface_language();
  if (!language.empty()) {
    const gchar* languages[] = {language.c_str(), nullptr};
    webkit_web_context_set_preferred_languages(context.get(), languages);
  }

  // The app scheme behaves like an https origin: secure context, and pages
  // on it may fetch from it.
  webkit_web_context_register_uri_scheme(context.get(), kAppScheme, on_app_request, user_data,
                                         nullptr);
  // Borrowed from the context, so it is not released here.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);

  return WebContext(std::move(context));
}

}  // namespace shell::host::gtk
