#include "shell/support/json_value.hpp"

#include <exception>
#include <optional>

#include "shell/support/json_document.hpp"
#include "shell/support/json_writer.hpp"

namespace shell::support {

namespace {

// The first bracket that opens a level deeper than kJsonMaxDepth. Brackets
// in strings do not count. Exact for JSON text; in other text the count may
// go astray only past the first fault, where the parser stops anyway.
std::optional<std::size_t> too_deep_at(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // an escape's next byte never ends the string
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kJsonMaxDepth) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> to_json_text(const Json& value) {
  try {
    std::string text;
    append_json_text(value, text);
    return text;
  } catch (const std::exception& e) {
    return error(e.what());
  }
}

Result<Json> parse_json_value(std::string_view text) {
  if (const auto deep = too_deep_at(text)) {
    return error(with_position("recursion limit exceeded", position_in(text, *deep + 1)));
  }
  try {
    // The library's parser keeps its own stack on the heap, so the bound
    // above is for what reads the value later, not for the parser.
    return Json::parse(text.data(), text.data() + text.size());
  } catch (const Json::exception& e) {
    std::string what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto close = what.find("] ");
        !what.empty() && what[0] == '[' && close != std::string::npos) {
      what.erase(0, close + 2);
    }
    return error(std::move(what));
  } catch (const std::exception& e) {  // out of memory on a huge text
    return error(e.what());
  }
}

}  // namespace shell::support
