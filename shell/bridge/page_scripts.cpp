/*
 * Assembles the scripts that set up the bridge in a page, from stored sources and the values of
 * this run. bootstrap_scripts() returns three texts in order: the message-posting source, the
 * window labels, and the main script. The main script joins its sections inside one function, in a
 * fixed order, with options deciding which optional ones go in. Values are written as JSON.parse
 * expressions, so the templates receive complete expressions and need no quotes of their own.
 */
#include "shell/bridge/page_scripts.hpp"

#include <algorithm>
#include <string_view>

#include "shell/bridge/js_text.hpp"
#include "shell/bridge/page_sources.hpp"
#include "shell/bridge/script_template.hpp"

namespace shell::bridge {

namespace {

// The product behaves as on its target platform whatever it runs on; the
// name only selects the subframe guard and leaves out the macOS variants.
constexpr std::string_view kOsName = "windows";

std::string json_string_expression(std::string_view text) {
  return json_parse_expression(json_text(std::string(text)));
}

std::string labels_expression(const std::vector<std::string>& labels) {
  return json_parse_expression(json_text(labels));
}

// The labels differ from window to window, so they have a script apart from the main one, which
// depends only on the run and the options.
std::string metadata_script(const std::string& label, const std::vector<std::string>& labels) {
  return fill_template(js::metadata, {{"WINDOW_LABELS", labels_expression(labels)},
                                      {"CURRENT_LABEL", json_string_expression(label)}});
}

// The API object's files run inside a function of their own, so their local
// names stay out of the page's global scope.
std::string api_object_section() {
  // Without an API source there is no section at all, not an empty function. The source is
  // appended as it stands, without template filling.
  if (js::api_object.empty()) return {};
  std::string section = "(function () {\n";
  section.append(js::api_object);
  section += "})();\n";
  return section;
}

std::string main_script(const RunValues& run, const PageScriptOptions& options) {
  // One list serves all the sections, so a marker has the same value wherever it appears.
  const std::vector<TemplateValue> values = {
      {"OS_NAME", json_string_expression(kOsName)},
      {"PROTOCOL_SCHEME", json_string_expression(options.use_http_scheme ? "http" : "https")},
      {"INVOKE_KEY", json_string_expression(run.invoke_key)},
      {"PATTERN", json_parse_expression(json_text({{"pattern", options.pattern}}))},
      {"EVENT_DISPATCH_NAME", json_string_expression(run.event_dispatch_name)},
      {"LISTENER_REGISTRY_NAME", json_string_expression(run.listener_registry_name)},
  };
  // The added newline keeps a source that ends in a line comment from swallowing the start of the
  // next section.
  const auto section = [&values](std::string_view source) {
    return fill_template(source, values) + "\n";
  };

  std::string script = "(function () {\n";
  // When enabled, this goes ahead of the other sections, so they already run with it in effect.
  if (options.freeze_prototype) script += section(js::freeze_prototype);
  // Developer hot-keys: none in this product.
  script += section(js::pattern);
  script += section(js::ipc);
  if (options.global_bridge_object) script += api_object_section();
  // The order of this list is the order in which the sections run in the page.
  for (const std::string_view core : {js::core_invoke, js::core_links, js::core_drag_region,
                                      js::core_notification, js::core_dialogs}) {
    script += section(core);
  }
  script += section(js::event_dispatch);
  // Comes last, so the sections before it have run by the time this one does.
  script += section(js::page_loaded);
  script += "})();\n";
  return script;
}

}  // namespace

// Copies the settings out of the config's frontend and security parts, so building scripts later
// does not need the config.
PageScriptOptions page_script_options(const runtime::ShellConfig& config) {
  PageScriptOptions options;
  options.global_bridge_object = config.frontend.global_bridge_object;
  options.freeze_prototype = config.security.freeze_prototype;
  options.use_http_scheme = config.security.use_http_scheme;
  options.pattern = config.frontend.pattern;
  return options;
}

std::vector<std::string> bootstrap_scripts(const RunValues& run, const std::string& label,
                                           std::vector<std::string> known_labels,
                                           const PageScriptOptions& options) {
  // A page must find its own label in the list even if the caller's list lacks it: label "side"
  // with known labels {"main"} gives {"main", "side"}. A label already there is not added twice.
  // known_labels is a copy, so the caller's list is unchanged.
  if (std::find(known_labels.begin(), known_labels.end(), label) == known_labels.end()) {
    known_labels.push_back(label);
  }
  return {std::string(js::post_message), metadata_script(label, known_labels),
          main_script(run, options)};
}

}  // namespace shell::bridge
