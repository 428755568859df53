#include "shell/bridge/reply_script.hpp"

#include "shell/bridge/js_text.hpp"

namespace shell::bridge {

std::string reply_argument(std::string json, std::size_t max_parsed_length) {
  const bool container = !json.empty() && (json.front() == '{' || json.front() == '[');
  if (!container || utf8_length(json) <= kParsedArgumentThreshold) {
    return json_value_expression(std::move(json));
  }
  std::string parsed = json_parse_expression(json);
  if (utf8_length(parsed) > max_parsed_length) return json;
  return parsed;
}

// One short expression: the engine parses every reply anew, so a function
// wrapper or statements would cost time on each answer. `void` keeps the
// callback's own result from being handed back to the shell.
std::string reply_script(std::uint32_t callback, const nlohmann::ordered_json& value) {
  const std::string id = std::to_string(callback);
  const std::string property = "window['_" + id + "']";
  const std::string argument = reply_argument(json_text(value));
  std::string script;
  script.reserve(argument.size() + 2 * property.size() + 200);
  script += "void (";
  script += property;
  script += " ? ";
  script += property;
  script += "(";
  script += argument;
  script += ") : console.warn(";
  script += js_string_literal(
      "[BRIDGE] Couldn't find callback id " + id +
      " in window. This happens when the page is reloaded while the shell is still running an "
      "asynchronous operation.");
  script += "))";
  return script;
}

std::string json_error_script(const std::string& description) {
  return "console.error(" + json_text("JSON error: " + description) + ")";
}

}  // namespace shell::bridge
