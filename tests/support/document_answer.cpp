/*
 * Builds an HTTP answer the long way round, as a JSON document that is dumped to text and pasted
 * into a reply script. document_record() makes the document and document_reply_script() the
 * script, with the argument written either as a plain value or as a JSON parse expression,
 * depending on its length.
 */
#include "tests/support/document_answer.hpp"

#include <utility>

#include "shell/bridge/js_text.hpp"
#include "shell/modules/http_response.hpp"

namespace shell::testing {

namespace {

using Json = nlohmann::ordered_json;

std::string document_reply_argument(std::string json, std::size_t max_parsed_length) {
  const bool container = !json.empty() && (json.front() == '{' || json.front() == '[');
  // Only objects and arrays above the threshold are worth a parse expression; scalars and short
  // texts stay plain values.
  if (!container || bridge::utf8_length(json) <= bridge::kParsedArgumentThreshold) {
    return bridge::json_value_expression(std::move(json));
  }
  std::string parsed = bridge::json_parse_expression(json);
  // Wrapping can lengthen the text. Past the limit the unwrapped JSON is used, which is why `json`
  // was not moved above.
  if (bridge::utf8_length(parsed) > max_parsed_length) return json;
  return parsed;
}

}  // namespace

Json document_record(modules::ReceivedResponse response, modules::ResponseType type) {
  if (type == modules::ResponseType::kText) {
    return *modules::response_record(std::move(response), type);
  }
  const std::string body = std::move(response.body);
  // The record is first made as text with an empty body, for its other fields; `data` is then
  // overwritten with the real body.
  response.body.clear();
  Json record = *modules::response_record(std::move(response), modules::ResponseType::kText);
  if (type == modules::ResponseType::kJson) {
    record["data"] = Json::parse(body);
  } else {
    Json bytes = Json::array();
    // The cast keeps bytes in 0 to 255: where char is signed, 0xFF would otherwise be written as
    // -1.
    for (char c : body) bytes.push_back(static_cast<std::uint8_t>(c));
    record["data"] = std::move(bytes);
  }
  return record;
}

std::string document_reply_script(std::uint32_t callback, const Json& value,
                                  std::size_t max_parsed_length) {
  const std::string id = std::to_string(callback);
  const std::string property = "window['_" + id + "']";
  const std::string argument = document_reply_argument(bridge::json_text(value), max_parsed_length);
  std::string script;
  script.reserve(argument.size() + 2 * property.size() + 200);
  script += "void (";
  script += property;
  script += " ? ";
  script += property;
  script += "(";
  script += argument;
  script += ") : console.warn(";
  script += bridge::js_string_literal(
      "[BRIDGE] Couldn't find callback id " + id +
      " in window. This happens when the page is reloaded while the shell is still running an "
      "asynchronous operation.");
  script += "))";
  return script;
}

}  // namespace shell::testing
