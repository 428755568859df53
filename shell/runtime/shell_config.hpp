#pragma once

// The built-in configuration record. Built once from constants by the entry
// point, read-only afterwards.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/runtime/window_options.hpp"
#include "shell/support/semver.hpp"

namespace shell::runtime {

struct PackageInfo {
  std::string product_name;
  support::SemVer version;
};

// Lets pages of a remote host use the bridge in the named windows.
struct RemoteAccessEntry {
  std::string domain;
  std::vector<std::string> windows;
  std::vector<std::string> plugins;
  std::optional<std::string> scheme;  // none: any scheme
  bool enables_modules = false;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool keep_page_policies = false;
  bool use_http_scheme = false;
  std::vector<RemoteAccessEntry> remote_access;
};

// Which commands of the built-in modules this build permits, and the scopes
// that limit them. The scopes are kept as written here; the running
// application compiles them once at start-up.
struct ModulePermissions {
  bool window_create = true;
  bool window_manage = true;
  bool event = true;
  bool clipboard_read = true;
  bool clipboard_write = true;
  bool http_request = true;
  bool process_exit = true;
  bool process_relaunch = false;
  bool app_info = true;
  bool app_show_hide = false;
  bool shell_open = true;
  bool shell_execute = false;
  bool notification = false;            // the permission queries are always answered
  std::vector<std::string> http_scope;  // URLs, e.g. "https://*/"
  std::string shell_open_pattern;       // a regular expression
  std::vector<std::string> shell_programs;
  std::vector<std::string> fs_scope;
  std::vector<std::string> asset_scope;
};

struct FrontendSettings {
  bool global_bridge_object = true;
  std::string pattern = "brownfield";
};

// Raw RGBA pixels, rows top to bottom.
struct IconPixels {
  const std::uint8_t* rgba = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct ShellConfig {
  PackageInfo package;
  std::string identifier;
  std::vector<WindowOptions> windows;
  SecuritySettings security;
  ModulePermissions permissions;
  FrontendSettings frontend;
  IconPixels default_icon;
  // The origin of the player service ("https://host"); the remote-access
  // entry's domain is its host and the player address is origin + "/webplayer/".
  std::string player_origin;
};

}  // namespace shell::runtime
