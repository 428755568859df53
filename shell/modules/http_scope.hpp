#pragma once

// The set of URLs pages may reach through the HTTP module: glob patterns over
// the serialised URL, made from the configured scope URLs.

#include <string>
#include <string_view>
#include <vector>

#include "shell/support/url.hpp"

namespace shell::modules {

class HttpScope {
 public:
  // Each scope URL gives two patterns: its serialised form, and the same with
  // one trailing "/" removed. Entries that do not parse as URLs are skipped.
  static HttpScope from_urls(const std::vector<std::string>& urls);

  bool allows(const support::Url& url) const;
  const std::vector<std::string>& patterns() const { return patterns_; }

 private:
  std::vector<std::string> patterns_;
};

}  // namespace shell::modules
