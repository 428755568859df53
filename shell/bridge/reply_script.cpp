#include "shell/bridge/reply_script.hpp"

#include <string_view>

#include "shell/bridge/js_text.hpp"
#include "shell/support/json_writer.hpp"

namespace shell::bridge {

namespace {

constexpr std::string_view kParseOpen = "JSON.parse('";
constexpr std::string_view kParseClose = "')";

bool escaped_in_parse_form(char c) {
  return c == '\\' || c == '\'';
}

// What the choice between an argument's two forms needs to know of its JSON
// text, learnt without keeping the text.
struct TextFacts final : support::JsonTextOutput {
  void append(std::string_view text) override {
    bytes += text.size();
    for (const char c : text) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
      if (escaped_in_parse_form(c)) ++escapes;
    }
  }

  std::size_t bytes = 0;
  std::size_t characters = 0;  // code points
  std::size_t escapes = 0;     // bytes the JSON.parse form puts a backslash before
};

bool parse_form_for(std::string_view json, const TextFacts& facts, std::size_t max_parsed_length) {
  const bool container = !json.empty() && (json.front() == '{' || json.front() == '[');
  if (container && facts.characters > kParsedArgumentThreshold) {
    return facts.characters + facts.escapes + kParseOpen.size() + kParseClose.size() <=
           max_parsed_length;
  }
  // In an object literal a "__proto__" key would set the prototype instead.
  return json.find("\"__proto__\"") != std::string_view::npos;
}

// Turns the JSON text that ends `text`, from `from` on, into its JSON.parse
// form in place. It works from the back, so every byte has moved before its
// place is written: a large answer never exists twice.
void make_parse_form(std::string& text, std::size_t from, std::size_t escapes) {
  const std::size_t end = text.size();
  text.resize(end + escapes + kParseOpen.size() + kParseClose.size());
  std::size_t to = text.size() - kParseClose.size();
  text.replace(to, kParseClose.size(), kParseClose);
  for (std::size_t read = end; read > from;) {
    const char c = text[--read];
    text[--to] = c;
    if (escaped_in_parse_form(c)) text[--to] = '\\';
  }
  text.replace(from, kParseOpen.size(), kParseOpen);
}

}  // namespace

std::string reply_argument(std::string json, std::size_t max_parsed_length) {
  TextFacts facts;
  facts.append(json);
  if (parse_form_for(json, facts, max_parsed_length)) make_parse_form(json, 0, facts.escapes);
  return json;
}

// One short expression: the engine parses every reply anew, so a function
// wrapper or statements would cost time on each answer. `void` keeps the
// callback's own result from being handed back to the shell.
std::string reply_script(std::uint32_t callback, const nlohmann::ordered_json& value,
                         std::size_t max_parsed_length) {
  const std::string id = std::to_string(callback);
  const std::string property = "window['_" + id + "']";
  const std::string head = "void (" + property + " ? " + property + "(";
  const std::string tail =
      ") : console.warn(" +
      js_string_literal("[BRIDGE] Couldn't find callback id " + id +
                        " in window. This happens when the page is reloaded while the shell is "
                        "still running an asynchronous operation.") +
      "))";
  // The value's text is measured first and then written straight into the
  // script, which is allocated once: a large answer costs its script and
  // little more.
  TextFacts facts;
  support::write_json_text(value, facts);
  const bool large = facts.characters > kParsedArgumentThreshold;
  std::string script;
  script.reserve(head.size() + facts.bytes + tail.size() +
                 (large ? facts.escapes + kParseOpen.size() + kParseClose.size() : 0));
  script += head;
  support::append_json_text(value, script);
  if (parse_form_for(std::string_view(script).substr(head.size()), facts, max_parsed_length)) {
    make_parse_form(script, head.size(), facts.escapes);
  }
  script += tail;
  return script;
}

std::string json_error_script(const std::string& description) {
  return "console.error(" + json_text("JSON error: " + description) + ")";
}

}  // namespace shell::bridge
