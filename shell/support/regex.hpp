#pragma once

// A compiled ICU regular expression. ICU's classes follow Unicode: "\w" is a
// letter, mark or digit of any script, a connector punctuation mark such as
// "_", or a joiner.

#include <unicode/uversion.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/support/result.hpp"

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace shell::support {

class Regex {
 public:
  // Fails with a text naming ICU's error and its place in the pattern.
  static Result<Regex> compile(std::string_view pattern);

  // Whether a match starts at the beginning of `text`; it need not reach the
  // end. Ill-formed UTF-8 in `text` reads as U+FFFD. A match that ICU gives up
  // on (its backtracking limit) counts as no match. Safe to call from several
  // threads at once: each call has its own matcher.
  bool matches_from_start(std::string_view text) const;

  const std::string& pattern() const { return pattern_; }

 private:
  Regex(std::string pattern, std::shared_ptr<const icu::RegexPattern> compiled);

  std::string pattern_;
  // Immutable once compiled, so copies of a Regex share it.
  std::shared_ptr<const icu::RegexPattern> compiled_;
};

}  // namespace shell::support
