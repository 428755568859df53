/*
 * Decodes the primitive JSON types, the leaves that the templates for optionals, lists and maps
 * come down to. Each overload asks the value for a pointer to its stored representation; null
 * means another type, reported through the input so that the error can carry its place. The
 * integer overloads share one range-checked template and differ only in the target type and the
 * name shown in errors.
 */
#include "shell/support/json_decode.hpp"

#include <utility>

#include "shell/support/json_error_texts.hpp"

namespace shell::support {

namespace {

// Whole numbers of either sign are range-checked; a number with a fraction or
// exponent is a float, which is the wrong type for an integer.
template <class Integer>
Result<Integer> decode_integer(const JsonInput& in, std::string_view expected) {
  const Json& value = in.json();
  // Unsigned must be tried first: the library also hands out the signed pointer for unsigned
  // numbers, and 18446744073709551615 would then read as -1.
  if (const auto* n = value.get_ptr<const Json::number_unsigned_t*>()) {
    // in_range compares by mathematical value across signedness. For a u8, 300 and -1 are invalid
    // values, while 3.0 is an invalid type.
    if (std::in_range<Integer>(*n)) return static_cast<Integer>(*n);
    return in.invalid_value(describe_json_value(value), expected);
  }
  if (const auto* n = value.get_ptr<const Json::number_integer_t*>()) {
    if (std::in_range<Integer>(*n)) return static_cast<Integer>(*n);
    return in.invalid_value(describe_json_value(value), expected);
  }
  return in.invalid_type(expected);
}

}  // namespace

Result<bool> decode_json(const JsonInput& in, JsonTag<bool>) {
  if (const auto* b = in.json().get_ptr<const Json::boolean_t*>()) return *b;
  return in.invalid_type("a boolean");
}

Result<std::string> decode_json(const JsonInput& in, JsonTag<std::string>) {
  if (const auto* s = in.json().get_ptr<const Json::string_t*>()) return *s;
  return in.invalid_type("a string");
}

Result<std::uint8_t> decode_json(const JsonInput& in, JsonTag<std::uint8_t>) {
  return decode_integer<std::uint8_t>(in, "u8");
}

Result<std::uint16_t> decode_json(const JsonInput& in, JsonTag<std::uint16_t>) {
  return decode_integer<std::uint16_t>(in, "u16");
}

Result<std::int32_t> decode_json(const JsonInput& in, JsonTag<std::int32_t>) {
  return decode_integer<std::int32_t>(in, "i32");
}

Result<std::uint32_t> decode_json(const JsonInput& in, JsonTag<std::uint32_t>) {
  return decode_integer<std::uint32_t>(in, "u32");
}

Result<std::int64_t> decode_json(const JsonInput& in, JsonTag<std::int64_t>) {
  return decode_integer<std::int64_t>(in, "i64");
}

Result<std::uint64_t> decode_json(const JsonInput& in, JsonTag<std::uint64_t>) {
  return decode_integer<std::uint64_t>(in, "u64");
}

// Whole numbers are accepted too, so 3 gives 3.0; beyond 2^53 the conversion may round.
Result<double> decode_json(const JsonInput& in, JsonTag<double>) {
  const Json& value = in.json();
  if (const auto* n = value.get_ptr<const Json::number_float_t*>()) return *n;
  if (const auto* n = value.get_ptr<const Json::number_unsigned_t*>()) {
    return static_cast<double>(*n);
  }
  if (const auto* n = value.get_ptr<const Json::number_integer_t*>()) {
    return static_cast<double>(*n);
  }
  return in.invalid_type("f64");
}

Result<Json> decode_json(const JsonInput& in, JsonTag<Json>) {
  return in.to_json();
}

}  // namespace shell::support
