/*
 * Validates UTF-8 one sequence at a time and repairs bad input. The lead byte fixes how many
 * continuation bytes follow and which range the first of them may have; the step function checks
 * them and reports a length of at least one, so the decoding loop advances on each pass.
 */
#include "shell/support/utf8.hpp"

namespace shell::support {

std::optional<Utf8Lead> utf8_lead(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return Utf8Lead{1};
  if (byte >= 0xE0 && byte <= 0xEF) {
    // The narrowed ranges exclude overlong forms after 0xE0 and surrogates after 0xED; below, 0xF0
    // and 0xF4 do the same for overlong forms and values above U+10FFFF.
    return Utf8Lead{2, static_cast<unsigned char>(byte == 0xE0 ? 0xA0 : 0x80),
                    static_cast<unsigned char>(byte == 0xED ? 0x9F : 0xBF)};
  }
  if (byte >= 0xF0 && byte <= 0xF4) {
    return Utf8Lead{3, static_cast<unsigned char>(byte == 0xF0 ? 0x90 : 0x80),
                    static_cast<unsigned char>(byte == 0xF4 ? 0x8F : 0xBF)};
  }
  return std::nullopt;
}

Utf8Step utf8_step(std::string_view bytes, std::size_t at) {
  const auto lead_byte = static_cast<unsigned char>(bytes[at]);
  if (lead_byte < 0x80) return {1, Utf8Status::kValid};
  const std::optional<Utf8Lead> lead = utf8_lead(lead_byte);
  if (!lead) return {1, Utf8Status::kInvalid};
  for (std::size_t k = 1; k <= lead->continuation; ++k) {
    if (at + k >= bytes.size()) return {k, Utf8Status::kTruncated};
    const auto byte = static_cast<unsigned char>(bytes[at + k]);
    const unsigned char low = k == 1 ? lead->first_low : 0x80;
    const unsigned char high = k == 1 ? lead->first_high : 0xBF;
    // Length k leaves out the offending byte: E2 82 41 gives length 2, hence one U+FFFD followed
    // by "A".
    if (byte < low || byte > high) return {k, Utf8Status::kInvalid};
  }
  return {lead->continuation + 1, Utf8Status::kValid};
}

std::string utf8_decode_lossy(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, at);
    if (step.status == Utf8Status::kValid) {
      out.append(bytes.substr(at, step.length));
    } else {
      out += kReplacement;
    }
    // A bad byte is not consumed: it starts the next sequence.
    at += step.length;
  }
  return out;
}

}  // namespace shell::support
