// Arbitrary bytes through the parsers and the decoders: nothing may crash,
// hang or leak; text that parses must survive writing and parsing again, and
// be written as the JSON library writes it; and every error found while
// decoding parsed text must say where it is.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/support/json.hpp"

namespace {

using namespace shell::support;

// Traps in every build, unlike assert, which NDEBUG removes; the fuzzer reports the trap as a
// crash with its input.
void check(bool condition) {
  if (!condition) __builtin_trap();
}

bool all_digits(std::string_view text) {
  // An empty text is no number, so a position with a missing line or column is not accepted.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether a text ends in " at line L column C". Texts quote keys and strings
// from the input, so the words alone may appear anywhere.
bool ends_with_position(std::string_view text) {
  std::size_t at = text.rfind(" at line ");
  if (at == std::string_view::npos) return false;
  std::string_view rest = text.substr(at + 9);
  std::size_t column = rest.find(" column ");
  return column != std::string_view::npos && all_digits(rest.substr(0, column)) &&
         all_digits(rest.substr(column + 8));
}

struct Message {
  std::string cmd;
  std::optional<std::string> module;
  std::uint32_t callback = 0;
  std::uint32_t error = 0;
  Json args;
};

struct Size {
  double width = 0;
  double height = 0;
};

struct Options {
  std::string url = "index.html";
  std::optional<double> min_width;
  std::vector<std::uint8_t> rgba;
  std::map<std::string, std::string> headers;
  std::optional<std::int64_t> offset;
};

using Command = std::variant<std::monostate, bool, Size, Options, std::optional<std::int32_t>>;

Result<Message> decode_message(const JsonInput& in) {
  // Built on the first call and reused by every later input, as are the other static decoders
  // here, so an input pays only for its own decoding.
  static const auto record = JsonRecord<Message>("Message")
                                 .field("cmd", &Message::cmd)
                                 .field("__bridgeModule", &Message::module)
                                 .field("callback", &Message::callback)
                                 .field("error", &Message::error)
                                 .rest(&Message::args);
  return record.decode(in);
}

Result<Size> decode_size(const JsonInput& in) {
  static const auto record =
      JsonRecord<Size>("Size").field("width", &Size::width).field("height", &Size::height);
  return record.decode(in);
}

Result<Options> decode_options(const JsonInput& in) {
  // Being static, it can be used in the lambda below without a capture and stays alive as long as
  // the record that calls it.
  static const auto address = JsonUntagged<std::string>("WindowAddress").alternative<std::string>();
  static const auto record =
      JsonRecord<Options>("Options")
          .deny_unknown_fields()
          .all_defaulted()
          .field("url", &Options::url,
                 [](const JsonInput& present) { return address.decode(present); })
          .field("minWidth", &Options::min_width)
          .alias("min-width")
          .field("rgba", &Options::rgba)
          .field("headers", &Options::headers)
          .field("offset", &Options::offset);
  return record.decode(in);
}

Result<Command> decode_command(const JsonInput& in) {
  // Two layers of tags are decoded here. For
  // {"cmd":"manage","data":{"type":"setSize","payload":{"width":1,"height":2}}} the outer union
  // picks "manage" by cmd and passes data on; this one picks "setSize" by type and decodes the
  // payload into a Size of 1 by 2.
  static const auto commands = JsonUnion<Command>::adjacently_tagged("Command", "type", "payload")
                                   .unit("show", std::monostate{})
                                   .variant<bool>("setResizable")
                                   .variant_with("setSize",
                                                 [](const JsonInput& payload) -> Result<Command> {
                                                   auto size =
                                                       decode_json_with<Size>(payload, decode_size);
                                                   // The failed result is of type Size, so its error is
                                                   // moved out to build a failed Command.
                                                   if (!size) return std::move(size).take_error();
                                                   return Command(*size);
                                                 })
                                   .variant<std::optional<std::int32_t>>("setLimit");
  static const auto messages =
      JsonUnion<Command>::internally_tagged("Message", "cmd")
          .variant_with("manage",
                        [](const JsonInput& in) -> Result<Command> {
                          return decode_json_with<Command>(
                              in.member("data"),
                              [](const JsonInput& data) { return commands.decode(data); });
                        })
          .variant_with("create", [](const JsonInput& in) -> Result<Command> {
            auto options = decode_options(in);
            if (!options) return std::move(options).take_error();
            return Command(std::move(*options));
          });
  return messages.decode(in);
}

// Runs one decoder on the parsed text and on the bare value. Only text has lines and columns, so
// an error must end in a position in the first case and must not in the second. Whether both
// succeed alike is not compared.
template <class T>
void decode_both_ways(const JsonDocument& document, Result<T> (*decode)(const JsonInput&)) {
  auto from_text = decode(document);
  if (!from_text) check(ends_with_position(from_text.error()));
  auto from_value = decode(document.value());
  if (!from_value) check(!ends_with_position(from_value.error()));
}

// How deep a value nests, counted without recursion.
int depth_of(const Json& value) {
  int deepest = 0;
  // Pairs each pending value with the number of containers around it. For [[1]] the outer array
  // sets deepest to 1, the inner one to 2, and the number is skipped, giving 2; a bare number
  // gives 0 and an empty array 1. The pointers hold because the value is not changed meanwhile.
  std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [item, depth] = pending.back();
    pending.pop_back();
    if (!item->is_array() && !item->is_object()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *item) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

// The library's own text; its writer recurses, which the bound on nesting
// makes safe here.
std::string library_text(const Json& value) {
  // Compact output with non-ASCII characters left as they are. The replace handler puts a
  // replacement character in place of invalid UTF-8, where the default would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The bytes need not end in a zero and may contain some, so the length travels with the view.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Bodies: the library's parser behind the bound on nesting.
  auto body = parse_json_value(text);
  if (body) {
    // Must come before library_text, whose recursion relies on this bound.
    check(depth_of(*body) <= kJsonMaxDepth);
    check(*to_json_text(*body) == library_text(*body));
  }

  auto document = parse_json(text);
  if (!document) {
    // Refused text is a normal outcome, but its error has to name the place; there is then nothing
    // to decode.
    check(ends_with_position(document.error()));
    return 0;
  }
  // Both parsers take JSON text alike (the library's takes a little more).
  check(body.has_value() && *body == document->value());

  auto written = to_json_text(document->value());
  check(written.has_value() && *written == library_text(document->value()));
  auto again = parse_json(*written);
  check(again.has_value());
  // Values are compared, not texts: the input may differ from the written form in spacing or
  // escapes.
  check(again->value() == document->value());

  // Every decoder gets every document, whatever its shape, so their error paths are exercised as
  // well as their successes.
  decode_both_ways(*document, decode_message);
  decode_both_ways(*document, decode_command);
  decode_both_ways(*document, decode_options);
  return 0;
}
