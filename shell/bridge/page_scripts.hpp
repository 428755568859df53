#pragma once

// The scripts every document of a window receives before its own scripts:
// the post-message function, the window metadata and the main script that
// builds the bridge (`__BRIDGE_IPC__`, `__BRIDGE__`, `__BRIDGE_INVOKE__`, the
// event dispatch function, ...). The host runs its own host-channel script,
// which defines `window.ipc`, before these.

#include <string>
#include <vector>

#include "shell/runtime/shell_config.hpp"

namespace shell::bridge {

// Drawn once at start-up; the same in every window for the life of the process.
struct RunValues {
  std::string invoke_key;              // stamped into every message
  std::string event_dispatch_name;     // window property of the event dispatch function
  std::string listener_registry_name;  // window property of the listener registry
};

struct PageScriptOptions {
  bool global_bridge_object = true;  // install the page API object `__BRIDGE__`
  bool freeze_prototype = false;     // freeze Object.prototype before anything else
  bool use_http_scheme = false;      // convertFileSrc builds http: instead of https: URLs
  std::string pattern = "brownfield";
};

PageScriptOptions page_script_options(const runtime::ShellConfig& config);

// The ordered document-start scripts of the window `label`. `known_labels`
// are the windows the shell knows now; `label` is added at the end if missing.
std::vector<std::string> bootstrap_scripts(const RunValues& run, const std::string& label,
                                           std::vector<std::string> known_labels,
                                           const PageScriptOptions& options);

}  // namespace shell::bridge
