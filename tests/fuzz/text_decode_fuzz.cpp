// Decodes arbitrary bytes in every encoding and matches arbitrary globs: none
// of it may crash, and decoded text must be well-formed UTF-8.
//
// Input: the first byte picks the encoding; the rest is the text to decode,
// and, split at its first newline, a glob pattern and the text to match.

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/support/encoding_table.hpp"
#include "shell/support/glob.hpp"
#include "shell/support/name_rule.hpp"
#include "shell/support/text_decoder.hpp"

namespace {

bool is_well_formed_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace shell::support;
  if (size == 0) return 0;
  const auto encodings = encoding::all();
  const std::size_t pick = data[0] % (encodings.size() + 1);
  // One choice past the table: a label no encoding has, which reads UTF-8.
  const std::string_view label = pick < encodings.size() ? encodings[pick].name : "x-unknown";
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string decoded = decode_text(rest, label);
  if (!is_well_formed_utf8(decoded)) std::abort();

  const std::size_t newline = rest.find('\n');
  const std::string_view pattern = rest.substr(0, newline);
  const std::string_view text = newline == std::string_view::npos ? "" : rest.substr(newline + 1);
  const bool matched = glob_match(pattern, text);
  // A pattern free of wildcards matches exactly its own text.
  if (pattern.find_first_of("*?[") == std::string_view::npos && matched != (pattern == text)) {
    std::abort();
  }
  if (pattern.find('[') == std::string_view::npos && !glob_match(pattern, pattern)) {
    std::abort();  // without sets, every token matches its own character
  }

  (void)is_valid_name(rest);
  return 0;
}
