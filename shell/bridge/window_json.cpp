/*
 * Copies the fields unscaled into an explicit JSON object, so a page receives the same physical
 * numbers the shell holds.
 */
#include "shell/bridge/window_json.hpp"

namespace shell::bridge {

using support::Json;

Json size_json(const runtime::PhysicalSize& size) {
  Json json = Json::object();
  json["width"] = size.width;
  json["height"] = size.height;
  return json;
}

Json position_json(const runtime::PhysicalPosition& point) {
  Json json = Json::object();
  json["x"] = point.x;
  json["y"] = point.y;
  return json;
}

}  // namespace shell::bridge
