#pragma once

// The one engine context all windows share: one profile in the data folder,
// the app scheme, the user's language.

#include <webkit2/webkit2.h>

#include <string>

#include "shell/host/gtk/gobject_ptr.hpp"
#include "shell/support/result.hpp"

namespace shell::host::gtk {

inline constexpr const char* kAppScheme = "tivalona";

// Where the profile lives: the user's data directory joined with `identifier`.
std::string data_folder_for(const std::string& identifier);

// The user's interface language as a language tag ("ru-RU"), or "" when the
// locale names none (the C locale).
std::string user_interface_language();

class WebContext {
 public:
  // Creates the data folder (with its parents) and the context on it.
  // `on_app_request` answers requests to the app scheme.
  // The engine's web processes load the client's extension from
  // `page_extension_folder`.
  static support::Result<WebContext> create(const std::string& data_folder,
                                            const std::string& page_extension_folder,
                                            WebKitURISchemeRequestCallback on_app_request,
                                            gpointer user_data);

  WebKitWebContext* get() const { return context_.get(); }

 private:
  explicit WebContext(GObjectPtr<WebKitWebContext> context) : context_(std::move(context)) {}
  GObjectPtr<WebKitWebContext> context_;
};

}  // namespace shell::host::gtk
