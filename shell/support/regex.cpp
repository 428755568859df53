/*
 * Compiles ICU patterns and matches them against the start of a UTF-8 text. Both entry points
 * check the length, convert to ICU's UTF-16 string and then call ICU. compile() reports a failure
 * as an error, while matches_from_start() has only a bool to return and answers false.
 */
#include "shell/support/regex.hpp"

#include <unicode/parseerr.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <limits>

namespace shell::support {
namespace {

// ICU counts string lengths in int32_t.
bool fits_icu(std::string_view text) {
  return text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

// Callers check fits_icu() first, since the cast would garble a larger size.
icu::UnicodeString to_unicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
}

}  // namespace

Regex::Regex(std::string pattern, std::shared_ptr<const icu::RegexPattern> compiled)
    : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}

Result<Regex> Regex::compile(std::string_view pattern) {
  if (!fits_icu(pattern)) return error("invalid regular expression: pattern too long");
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  std::shared_ptr<const icu::RegexPattern> compiled(
      icu::RegexPattern::compile(to_unicode(pattern), 0, where, status));
  if (U_FAILURE(status) || !compiled) {
    return error(std::string("invalid regular expression: ") + u_errorName(status) + " at offset " +
                 std::to_string(where.offset));
  }
  return Regex(std::string(pattern), std::move(compiled));
}

bool Regex::matches_from_start(std::string_view text) const {
  if (!fits_icu(text)) return false;
  // The matcher refers to the input: it must outlive the matcher.
  const icu::UnicodeString input = to_unicode(text);
  UErrorCode status = U_ZERO_ERROR;
  // A fresh matcher for each call keeps match state out of the shared compiled pattern.
  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
  if (U_FAILURE(status) || !matcher) return false;
  // lookingAt() anchors at the start but not at the end: the pattern "ab" accepts "abc" and
  // refuses "cab".
  const bool found = matcher->lookingAt(status);
  return U_SUCCESS(status) && found;
}

}  // namespace shell::support
