#pragma once

// Reading UTF-8 the way the web does: one table of well-formed sequences,
// and the maximal ill-formed subparts that decoders replace or report.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace shell::support {

// What a lead byte of a multi-byte sequence promises: how many continuation
// bytes follow, and the range allowed for the first of them (later ones are
// 0x80..0xBF). The narrowed ranges exclude overlong forms, surrogates and
// code points above U+10FFFF.
struct Utf8Lead {
  std::size_t continuation = 0;
  unsigned char first_low = 0x80;
  unsigned char first_high = 0xBF;
};

// Nothing for an ASCII byte, a continuation byte or a byte that never leads.
std::optional<Utf8Lead> utf8_lead(unsigned char byte);

enum class Utf8Status { kValid, kInvalid, kTruncated };

// The sequence starting at `bytes[at]`: when valid, its whole length;
// otherwise the length of its maximal ill-formed subpart (the lead byte and
// the continuation bytes that fitted before the bad or missing one).
struct Utf8Step {
  std::size_t length = 1;
  Utf8Status status = Utf8Status::kValid;
};
Utf8Step utf8_step(std::string_view bytes, std::size_t at);

// Each maximal ill-formed subpart becomes one U+FFFD.
std::string utf8_decode_lossy(std::string_view bytes);

}  // namespace shell::support
