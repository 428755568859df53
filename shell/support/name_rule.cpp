#include "shell/support/name_rule.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace shell::support {
namespace {

bool is_name_char(UChar32 c) {
  if (c == '-' || c == '/' || c == ':' || c == '_') return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const std::int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

bool is_valid_name(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int64_t>(utf8.size());
  std::int64_t i = 0;
  while (i < length) {
    UChar32 c;
    // U8_NEXT yields a negative value for any ill-formed sequence, encoded
    // surrogates and overlong forms included.
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !is_name_char(c)) return false;
  }
  return true;
}

}  // namespace shell::support
