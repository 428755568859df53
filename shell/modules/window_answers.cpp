/*
 * Builds the JSON answers for monitors and the theme.
 */
#include "shell/modules/window_answers.hpp"

namespace shell::modules {

using support::Json;

Json monitor_json(const std::optional<runtime::Monitor>& monitor) {
  if (!monitor) return nullptr;
  Json json = Json::object();
  // An unnamed monitor keeps its "name" key with null, so a page finds the same four keys in each
  // monitor record.
  json["name"] = monitor->name ? Json(*monitor->name) : Json(nullptr);
  json["size"] = size_json(monitor->size);
  json["position"] = position_json(monitor->position);
  json["scaleFactor"] = monitor->scale_factor;
  return json;
}

Json theme_json(runtime::Theme theme) {
  return theme == runtime::Theme::kDark ? "dark" : "light";
}

}  // namespace shell::modules
