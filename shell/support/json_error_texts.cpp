/*
 * Words the errors of JSON decoding. A message is put together from a description of what was
 * found, made by describe_json_value, and a phrase for what was expected; names from the data or
 * the schema go in backquotes. The functions are pure and return new strings, and adding a line
 * and column is left to others.
 */
#include "shell/support/json_error_texts.hpp"

#include <charconv>
#include <cmath>

namespace shell::support {

namespace {

std::string backquoted(std::string_view text) {
  std::string out = "`";
  out += text;
  out += '`';
  return out;
}

std::string but_expected(std::string found, std::string_view expected) {
  found += ", expected ";
  found += expected;
  return found;
}

template <class Integer>
std::string backquoted_integer(Integer value) {
  return "integer " + backquoted(std::to_string(value));
}

}  // namespace

// Writes the shortest digits that read back as the same double, with a ".0" or an exponent on
// finite values so that they never look like integers. The sign is taken from the sign bit, so
// negative zero gives "-0.0".
std::string format_json_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";
  // Shortest digits d.ddd and the exponent of the first one.
  char buffer[64];
  // Without a precision, to_chars gives the shortest exact form, such as "1.5e+00" or "1e+02". The
  // layout is redone below from its digits and exponent.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t e = scientific.find('e');
  std::string digits(scientific.substr(0, e));
  // A single digit comes without a decimal point, so there is nothing to erase then.
  if (digits.size() > 1) digits.erase(1, 1);  // the decimal point
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  // from_chars accepts a minus sign but not a plus, and would leave the exponent at 0 for "+02".
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);

  const int length = static_cast<int>(digits.size());
  // Chooses the layout. 1.5 has digits "15" and point 1, giving "1.5"; 100 has "1" and point 3, so
  // two zeros are added for "100.0". 1e15 has point 16 and is still written out, while 1e16
  // becomes "1e16".
  const int point = exponent + 1;  // digits before the decimal point
  if (point >= length && point <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= 16) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -5 && point <= 0) {
    // Small values get -point zeros after the decimal point: 0.00001 has point -4 and stays
    // "0.00001", while 0.000001 has point -5 and becomes "1e-6".
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.substr(0, 1);
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(exponent);
  }
  return out;
}

std::string quote_for_error(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    // Unsigned, because a plain char may be negative for bytes from 0x80 up; these would then pass
    // for control characters. As it is, UTF-8 sequences go through unchanged.
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u{";
          if (byte >= 0x10) out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
          out += '}';
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Scalars are shown with their value, arrays and objects by kind alone, which keeps their contents
// out of the message.
std::string describe_json_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return value.get_ref<const Json::boolean_t&>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return backquoted_integer(value.get_ref<const Json::number_integer_t&>());
    case Json::value_t::number_unsigned:
      return backquoted_integer(value.get_ref<const Json::number_unsigned_t&>());
    case Json::value_t::number_float:
      return "floating point " +
             backquoted(format_json_float(value.get_ref<const Json::number_float_t&>()));
    case Json::value_t::string:
      return "string " + quote_for_error(value.get_ref<const Json::string_t&>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
  }
  return "null";
}

// One name stands alone, two are joined as "`a` or `b`", and more become "one of `a`, `b`, `c`".
// An empty list would leave a bare "one of ", so the callers below handle that case first.
std::string one_of(const std::vector<std::string>& names) {
  if (names.size() == 1) return backquoted(names[0]);
  if (names.size() == 2) return backquoted(names[0]) + " or " + backquoted(names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += backquoted(names[i]);
  }
  return out;
}

std::string invalid_type_text(std::string_view unexpected, std::string_view expected) {
  return but_expected("invalid type: " + std::string(unexpected), expected);
}

std::string invalid_value_text(std::string_view unexpected, std::string_view expected) {
  return but_expected("invalid value: " + std::string(unexpected), expected);
}

std::string invalid_length_text(std::size_t length, std::string_view expected) {
  return but_expected("invalid length " + std::to_string(length), expected);
}

std::string missing_field_text(std::string_view field) {
  return "missing field " + backquoted(field);
}

std::string duplicate_field_text(std::string_view field) {
  return "duplicate field " + backquoted(field);
}

// With the names a and b, field x gives "unknown field `x`, expected `a` or `b`".
std::string unknown_field_text(std::string_view field, const std::vector<std::string>& expected) {
  std::string out = "unknown field " + backquoted(field);
  out += expected.empty() ? ", there are no fields" : ", expected " + one_of(expected);
  return out;
}

std::string unknown_variant_text(std::string_view variant,
                                 const std::vector<std::string>& expected) {
  std::string out = "unknown variant " + backquoted(variant);
  out += expected.empty() ? ", there are no variants" : ", expected " + one_of(expected);
  return out;
}

std::string untagged_mismatch_text(std::string_view union_name) {
  std::string out = "data did not match any variant of untagged enum ";
  out += union_name;
  return out;
}

}  // namespace shell::support
