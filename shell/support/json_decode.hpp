#pragma once

// Typed decoding of JSON values. `decode_json<T>(input)` reads a T from a
// parsed document (errors carry positions) or from a value built in memory:
//
//   auto document = parse_json(text);
//   Result<std::uint32_t> n = decode_json<std::uint32_t>(*document);
//   Result<std::vector<std::string>> names = decode_json<std::vector<std::string>>(json);
//
// A type becomes decodable by an overload of
//   Result<T> decode_json(const JsonInput&, JsonTag<T>);
// in the type's own namespace (found by argument-dependent lookup); records
// and unions write it with JsonRecord and JsonUnion. Overloads are only ever
// called with an input that is present: absence is handled here, once.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "shell/support/json_document.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/json_value.hpp"
#include "shell/support/result.hpp"

namespace shell::support {

template <class T>
struct JsonTag {};

template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

Result<bool> decode_json(const JsonInput& in, JsonTag<bool>);
Result<std::string> decode_json(const JsonInput& in, JsonTag<std::string>);
Result<std::uint8_t> decode_json(const JsonInput& in, JsonTag<std::uint8_t>);
Result<std::uint16_t> decode_json(const JsonInput& in, JsonTag<std::uint16_t>);
Result<std::int32_t> decode_json(const JsonInput& in, JsonTag<std::int32_t>);
Result<std::uint32_t> decode_json(const JsonInput& in, JsonTag<std::uint32_t>);
Result<std::int64_t> decode_json(const JsonInput& in, JsonTag<std::int64_t>);
Result<std::uint64_t> decode_json(const JsonInput& in, JsonTag<std::uint64_t>);
Result<double> decode_json(const JsonInput& in, JsonTag<double>);
// Any value, taken as it is.
Result<Json> decode_json(const JsonInput& in, JsonTag<Json>);

// Decodes with a decoder of the caller's (a callable taking the input and
// returning Result<T>, or Result<U> for T = std::optional<U>, in which case
// null gives nullopt). An absent input gives nullopt for optional targets and
// "missing field `key`" for the rest.
template <class T, class Decoder>
Result<T> decode_json_with(const JsonInput& in, const Decoder& decoder) {
  if (in.missing()) {
    if constexpr (kIsOptional<T>) {
      return T{};
    } else {
      return in.missing_field();
    }
  } else if constexpr (kIsOptional<T> && !std::is_same_v<decltype(decoder(in)), Result<T>>) {
    if (in.json().is_null()) return T{};
    auto value = decoder(in);
    if (!value) return std::move(value).take_error();
    return T(std::move(*value));
  } else {
    return decoder(in);
  }
}

template <class T>
Result<T> decode_json(const JsonInput& in) {
  return decode_json_with<T>(
      in, [](const JsonInput& present) { return decode_json(present, JsonTag<T>{}); });
}

// Parses a text and decodes it: the form for messages that arrive as text.
template <class T>
Result<T> decode_json_text(std::string_view text) {
  auto document = parse_json(text);
  if (!document) return std::move(document).take_error();
  return decode_json<T>(JsonInput(*document));
}

template <class T>
Result<std::optional<T>> decode_json(const JsonInput& in, JsonTag<std::optional<T>>) {
  if (in.json().is_null()) return std::optional<T>();
  auto value = decode_json<T>(in);
  if (!value) return std::move(value).take_error();
  return std::optional<T>(std::move(*value));
}

template <class T>
Result<std::vector<T>> decode_json(const JsonInput& in, JsonTag<std::vector<T>>) {
  if (!in.json().is_array()) return in.invalid_type("a sequence");
  std::vector<T> out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    auto item = decode_json<T>(in.element(i));
    if (!item) return std::move(item).take_error();
    out.push_back(std::move(*item));
  }
  return out;
}

// An object of free keys. A key given twice in a text keeps its last value.
template <class T>
Result<std::map<std::string, T>> decode_json(const JsonInput& in,
                                             JsonTag<std::map<std::string, T>>) {
  if (!in.json().is_object()) return in.invalid_type("a map");
  std::map<std::string, T> out;
  for (std::size_t i = 0; i < in.member_count(); ++i) {
    if (in.is_hidden(i)) continue;
    auto item = decode_json<T>(in.value_at(i));
    if (!item) return std::move(item).take_error();
    out.insert_or_assign(in.key(i), std::move(*item));
  }
  return out;
}

}  // namespace shell::support
