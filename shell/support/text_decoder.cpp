/*
 * Converts bytes in a declared encoding to UTF-8. A byte-order mark decides first, then the label
 * looked up in the encoding table, and UTF-8 is the fallback when the label is unknown. The table
 * entry selects one of several routes: the lossy UTF-8 decoder, an ICU converter whose UTF-16
 * output is re-encoded piece by piece, a direct mapping of single bytes, or a lone replacement
 * character.
 */
#include "shell/support/text_decoder.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <cstdint>
#include <memory>

#include "shell/support/encoding_table.hpp"
#include "shell/support/utf8.hpp"

namespace shell::support {
namespace {

using encoding::Decoder;

constexpr std::string_view kReplacementChar = "\xEF\xBF\xBD";

// Does not check for surrogates or for values above U+10FFFF; callers must pass a valid scalar
// value. U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD. A lead
// surrogate at the end of one piece waits in `lead` for the next piece.
void append_utf16(std::string& out, const UChar* units, std::size_t count, char16_t& lead) {
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    if (lead != 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        append_utf8(out, 0x10000 + ((char32_t{lead} - 0xD800) << 10) + (u - 0xDC00));
        lead = 0;
        continue;
      }
      // Only the waiting lead is replaced. The current unit still goes through the checks below,
      // since it may be an ordinary character or a new lead.
      out += kReplacementChar;
      lead = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      lead = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      out += kReplacementChar;
    } else {
      append_utf8(out, u);
    }
  }
}

// ICU's own substitution writes U+001A for some single bad bytes; the
// standard wants U+FFFD for every error.
void U_CALLCONV substitute_replacement_char(const void*, UConverterToUnicodeArgs* args, const char*,
                                            int32_t, UConverterCallbackReason reason,
                                            UErrorCode* status) {
  // ICU calls in with `status` holding the conversion error; clearing it below lets the conversion
  // go on past the bad bytes.
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  *status = U_ZERO_ERROR;
  const UChar replacement = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, status);
}

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Bad input never makes this fail: the callback turns it into U+FFFD. The converter is closed on
// every return path by its unique_ptr.
std::string decode_with_icu(const char* converter_name, std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(converter_name, &status));
  if (U_SUCCESS(status)) {
    ucnv_setToUCallBack(converter.get(), substitute_replacement_char, nullptr, nullptr, nullptr,
                        &status);
  }
  // Every converter of the table is in ICU's standard data; should a trimmed
  // build lack one, read the text as UTF-8 rather than lose it.
  if (U_FAILURE(status)) return utf8_decode_lossy(bytes);

  std::string out;
  out.reserve(bytes.size());
  // Lives outside the loop because a full buffer can separate the two halves of a surrogate pair.
  char16_t lead = 0;
  std::array<UChar, 2048> buffer;
  const char* source = bytes.data();
  const char* const source_end = source + bytes.size();
  do {
    // Works piece by piece, so the input may exceed ICU's int32_t lengths.
    UChar* target = buffer.data();
    // ICU functions return at once when handed a failing status, so the overflow of the previous
    // pass has to be cleared.
    status = U_ZERO_ERROR;
    // Advances `source` and `target`; the converter itself keeps output that did not fit and hands
    // it over on the next pass. Flushing tells it that no input follows `source_end`, so a
    // sequence cut off at the end is treated as an error rather than held back.
    ucnv_toUnicode(converter.get(), &target, buffer.data() + buffer.size(), &source, source_end,
                   nullptr, /*flush=*/true, &status);
    append_utf16(out, buffer.data(), static_cast<std::size_t>(target - buffer.data()), lead);
  } while (status == U_BUFFER_OVERFLOW_ERROR);
  // The text ended while a lead surrogate was still waiting for its partner.
  if (lead != 0) out += kReplacementChar;
  return out;
}

// ISO-8859-16 from 0xA0 up; below that it is ASCII and the C1 controls.
constexpr char16_t kIso885916High[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};

std::string decode_single_byte(std::string_view bytes, Decoder decoder) {
  std::string out;
  // Only an estimate: user-defined bytes from 0x80 up take three bytes each, and the string then
  // grows as needed.
  out.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const auto b = static_cast<std::uint8_t>(byte);
    if (b < 0x80) {
      out.push_back(byte);
    } else if (decoder == Decoder::kUserDefined) {
      // Maps 0x80-0xFF to U+F780-U+F7FF in the private use area, so the original byte can be
      // recovered from the low eight bits.
      append_utf8(out, 0xF780 + (b - 0x80));
    } else {
      // The table starts at 0xA0: byte 0xA4 reads entry 4, U+20AC, while 0x85 stays U+0085.
      append_utf8(out, b < 0xA0 ? char32_t{b} : char32_t{kIso885916High[b - 0xA0]});
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> encoding_for_label(std::string_view label) {
  const encoding::Encoding* found = encoding::find_by_label(label);
  if (found == nullptr) return std::nullopt;
  return std::string(found->name);
}

std::string decode_text(std::string_view bytes, std::string_view encoding_name_or_label) {
  // The marks are tested before the label is looked up, which is how they override it. Each is cut
  // off here, so that it does not show up as a character in the result.
  if (bytes.starts_with("\xEF\xBB\xBF")) return utf8_decode_lossy(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return decode_with_icu("UTF-16LE", bytes.substr(2));
  if (bytes.starts_with("\xFE\xFF")) return decode_with_icu("UTF-16BE", bytes.substr(2));

  const encoding::Encoding* found = encoding::find_by_label(encoding_name_or_label);
  if (found == nullptr) return utf8_decode_lossy(bytes);

  switch (found->decoder) {
    case Decoder::kUtf8:
      return utf8_decode_lossy(bytes);
    case Decoder::kIcu:
      return bytes.empty() ? std::string() : decode_with_icu(found->converter, bytes);
    case Decoder::kIso885916:
    case Decoder::kUserDefined:
      return decode_single_byte(bytes, found->decoder);
    case Decoder::kReplacement:
      return bytes.empty() ? std::string() : std::string(kReplacementChar);
  }
  // Reached only if `decoder` holds a value that none of the cases names.
  return utf8_decode_lossy(bytes);
}

}  // namespace shell::support
