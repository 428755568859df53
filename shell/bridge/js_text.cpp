/*
 * Writes values as JavaScript source text. json_text() is the base: the string literal is made by
 * requoting its output, and the expression helpers wrap its output.
 */
#include "shell/bridge/js_text.hpp"

#include "shell/support/json_writer.hpp"

namespace shell::bridge {

std::string json_text(const nlohmann::ordered_json& value) {
  // Without recursion, as every text written for a page.
  std::string text;
  support::append_json_text(value, text);
  return text;
}

std::string js_string_literal(std::string_view text) {
  // A JSON string's escapes are valid in JavaScript too; only the quotes differ.
  const std::string json = json_text(std::string(text));
  std::string literal = "'";
  literal.reserve(json.size() + 2);
  // Starts after the opening quote and stops before the closing one. The text a"b'c is "a\"b'c" in
  // JSON and comes out as 'a"b\'c'.
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    const char c = json[i];
    if (c == '\\') {
      const char next = json[++i];
      if (next != '"') literal += '\\';
      literal += next;
    } else if (c == '\'') {
      literal += "\\'";
    } else {
      literal += c;
    }
  }
  literal += '\'';
  return literal;
}

std::string json_parse_expression(std::string_view json) {
  std::string expression = "JSON.parse('";
  expression.reserve(json.size() + json.size() / 8 + 16);
  for (const char c : json) {
    if (c == '\\' || c == '\'') expression += '\\';
    expression += c;
  }
  expression += "')";
  return expression;
}

std::string json_value_expression(std::string json) {
  // A string value "__proto__" matches too, which merely takes the JSON.parse route to the same
  // value.
  if (json.find("\"__proto__\"") != std::string::npos) return json_parse_expression(json);
  return json;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t length = 0;
  for (const char c : text) {
    // Continuation bytes have the form 10xxxxxx and are skipped: "é" is C3 A9 and counts as 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++length;
  }
  return length;
}

}  // namespace shell::bridge
