/*
 * Keeps glob patterns made from the configured URLs; a URL is allowed when its serialised form
 * matches one of them, so an empty scope allows nothing.
 */
#include "shell/modules/http_scope.hpp"

#include "shell/support/glob.hpp"

namespace shell::modules {

HttpScope HttpScope::from_urls(const std::vector<std::string>& urls) {
  HttpScope scope;
  for (const auto& text : urls) {
    auto url = support::Url::parse(text);
    if (!url) continue;
    std::string pattern = url->href();
    scope.patterns_.push_back(pattern);
    if (!pattern.empty() && pattern.back() == '/') {
      pattern.pop_back();
      scope.patterns_.push_back(std::move(pattern));
    }
  }
  return scope;
}

bool HttpScope::allows(const support::Url& url) const {
  for (const auto& pattern : patterns_) {
    if (support::glob_match(pattern, url.href())) return true;
  }
  return false;
}

}  // namespace shell::modules
