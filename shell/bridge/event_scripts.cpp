/*
 * Builds the JavaScript that delivers an event to a page or edits its listener registry. Values
 * enter the source through the literal and JSON helpers, so quotes or backslashes in a name or
 * payload cannot break the script. Delivery is assembled by hand, while the listener scripts fill
 * markers in stored templates.
 */
#include "shell/bridge/event_scripts.hpp"

#include <string_view>

#include "shell/bridge/js_text.hpp"
#include "shell/bridge/page_sources.hpp"
#include "shell/bridge/script_template.hpp"

namespace shell::bridge {

namespace {

// No label becomes the bare word null, which stays distinct from a label spelled "null", written
// as 'null'.
std::string optional_label_literal(const std::optional<std::string>& label) {
  return label ? js_string_literal(*label) : "null";
}

std::string registry_name_expression(const std::string& name) {
  return json_parse_expression(json_text(name));
}

}  // namespace

std::string event_delivery_script(const std::string& event_dispatch_name, const std::string& event,
                                  const std::optional<std::string>& source_label,
                                  const nlohmann::ordered_json& payload) {
  // The name sits inside quotes already; only its escaped content goes there.
  const std::string name_literal = js_string_literal(event_dispatch_name);
  // For name "d", event "saved", source "main" and payload 5 the call reads fn({event: "saved",
  // windowLabel: "main", payload: 5}) with fn taken from window['d']. The literal brings its own
  // quotes, and `fn &&` makes a page without the function skip the event.
  std::string script = "(function () { const fn = window[";
  script += name_literal;
  script += "]; fn && fn({event: ";
  script += json_text(event);
  script += ", windowLabel: ";
  script += source_label ? json_text(*source_label) : "null";
  script += ", payload: ";
  script += json_value_expression(json_text(payload));
  script += "}) })()";
  return script;
}

std::string listen_script(const std::string& listener_registry_name, const std::string& event,
                          const std::optional<std::string>& window_label, std::uint32_t listener_id,
                          std::uint32_t handler_callback) {
  // The callback number becomes a property name: handler 12 gives '_12'.
  return fill_template(
      js::listen,
      {{"LISTENER_REGISTRY_NAME", registry_name_expression(listener_registry_name)},
       {"EVENT_NAME", js_string_literal(event)},
       {"LISTENER_ID", std::to_string(listener_id)},
       {"WINDOW_LABEL", optional_label_literal(window_label)},
       {"HANDLER_PROPERTY", js_string_literal("_" + std::to_string(handler_callback))}});
}

std::string unlisten_script(const std::string& listener_registry_name, const std::string& event,
                            std::uint32_t listener_id) {
  return fill_template(
      js::unlisten, {{"LISTENER_REGISTRY_NAME", registry_name_expression(listener_registry_name)},
                     {"EVENT_NAME", js_string_literal(event)},
                     {"LISTENER_ID", std::to_string(listener_id)}});
}

}  // namespace shell::bridge
