/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Each direction has one loop that
 * decodes a code point and hands it to an append function, and `strict` decides whether an
 * ill-formed part ends the conversion with nothing or becomes U+FFFD. The public functions only
 * choose that flag.
 */
#include "shell/host/win32/utf16.hpp"

#include "shell/support/utf8.hpp"

namespace shell::host::win32 {

namespace {

static_assert(sizeof(wchar_t) == 2, "Win32 text is UTF-16");

constexpr char32_t kReplacement = 0xFFFD;

void append_utf16(std::wstring& out, char32_t code_point) {
  if (code_point < 0x10000) {
    out.push_back(static_cast<wchar_t>(code_point));
    return;
  }
  // For U+1F600 this leaves 0xF600: the upper bits, 0x3D, give 0xD83D and the low ten, 0x200, give
  // 0xDE00.
  code_point -= 0x10000;
  out.push_back(static_cast<wchar_t>(0xD800 + (code_point >> 10)));
  out.push_back(static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF)));
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

// Both directions stop at the first ill-formed part when `strict`.
std::optional<std::wstring> utf8_to_utf16(std::string_view utf8, bool strict) {
  std::wstring out;
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const support::Utf8Step step = support::utf8_step(utf8, at);
    if (step.status != support::Utf8Status::kValid) {
      if (strict) return std::nullopt;
      out.push_back(static_cast<wchar_t>(kReplacement));
      // The loop moves on only by this length, so it relies on a step over ill-formed bytes being
      // at least 1.
      at += step.length;
      continue;
    }
    // The mask strips the length marker from the lead byte, and each later byte adds six bits: E2
    // 82 AC goes 0x2, 0x82, 0x20AC.
    const auto lead = static_cast<unsigned char>(utf8[at]);
    char32_t code_point = step.length == 1   ? lead
                          : step.length == 2 ? lead & 0x1F
                          : step.length == 3 ? lead & 0x0F
                                             : lead & 0x07;
    for (std::size_t i = 1; i < step.length; ++i) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
    }
    append_utf16(out, code_point);
    at += step.length;
  }
  return out;
}

std::optional<std::string> utf16_to_utf8(std::wstring_view utf16, bool strict) {
  std::string out;
  // Only a starting size: a single unit can take up to three bytes.
  out.reserve(utf16.size());
  for (std::size_t at = 0; at < utf16.size(); ++at) {
    const char32_t unit = static_cast<char16_t>(utf16[at]);
    char32_t code_point = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < utf16.size() &&
        static_cast<char16_t>(utf16[at + 1]) >= 0xDC00 &&
        static_cast<char16_t>(utf16[at + 1]) <= 0xDFFF) {
      code_point =
          0x10000 + ((unit - 0xD800) << 10) + (static_cast<char16_t>(utf16[at + 1]) - 0xDC00);
      // The pair's second half is consumed here, or the next round would take it for a lone
      // surrogate.
      ++at;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // Only this one unit is replaced; the unit after it is read afresh.
      if (strict) return std::nullopt;
      code_point = kReplacement;
    }
    append_utf8(out, code_point);
  }
  return out;
}

}  // namespace

std::wstring to_utf16(std::string_view utf8) {
  // Without `strict` the conversion always returns a value, so the dereference holds.
  return *utf8_to_utf16(utf8, false);
}

std::optional<std::wstring> to_utf16_strict(std::string_view utf8) {
  return utf8_to_utf16(utf8, true);
}

std::string to_utf8(std::wstring_view utf16) {
  return *utf16_to_utf8(utf16, false);
}

std::optional<std::string> to_utf8_strict(std::wstring_view utf16) {
  return utf16_to_utf8(utf16, true);
}

}  // namespace shell::host::win32
