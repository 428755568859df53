#pragma once

// The page scripts of shell/bridge/js, embedded at build time (the definitions
// are generated). Names in the form __TEMPLATE_<NAME>__ inside them are filled
// in by the builders before a script goes to a page.

#include <string_view>

namespace shell::bridge::js {

// Document-start scripts, in the order a page runs them.
extern const std::string_view post_message;
extern const std::string_view metadata;
// Sections of the main script.
extern const std::string_view freeze_prototype;
extern const std::string_view pattern;
extern const std::string_view ipc;
extern const std::string_view api_object;  // every js/api/*.js in name order; empty if none
extern const std::string_view core_invoke;
extern const std::string_view core_links;
extern const std::string_view core_drag_region;
extern const std::string_view core_notification;
extern const std::string_view core_dialogs;
extern const std::string_view event_dispatch;
extern const std::string_view page_loaded;

// Scripts the shell runs in loaded pages.
extern const std::string_view listen;
extern const std::string_view unlisten;
extern const std::string_view windows_set;
extern const std::string_view windows_remove;

}  // namespace shell::bridge::js
