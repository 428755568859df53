/*
 * Builds the policy header for one page and writes the matching nonces into that page. The
 * configured text is parsed into an ordered list of directives, add_sources() extends the script
 * and style entries of that list, and the list is then joined back into one line. Page and list
 * change together: each number put into the page also becomes a source in the header, so the page
 * must be sent with the header made from it.
 */
#include "shell/assets/content_security_policy.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace shell::assets {

namespace {

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    // Trailing blanks leave an empty range here, which is not a word.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// A later directive of a name already seen is ignored, as browsers do.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  // `<=` lets the part after a final ";" be visited as an empty one, which is then skipped. "a x;
  // ; a y; b" gives the directives "a x" and "b".
  while (start <= policy.size()) {
    std::size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::vector<std::string> words = split_words(policy.substr(start, end - start));
    start = end + 1;
    // Past this check words.front() exists, and begin() + 1 below is at most end().
    if (words.empty()) continue;
    bool seen = std::any_of(directives.begin(), directives.end(),
                            [&](const Directive& d) { return d.name == words.front(); });
    if (seen) continue;
    Directive directive{std::move(words.front()), {}};
    directive.sources.assign(std::make_move_iterator(words.begin() + 1),
                             std::make_move_iterator(words.end()));
    directives.push_back(std::move(directive));
  }
  return directives;
}

// A missing directive is appended at the end with no sources. The reference points into the vector
// and may dangle after the next push_back, so finish with it before asking for another name.
Directive& directive_named(std::vector<Directive>& directives, std::string_view name) {
  for (Directive& d : directives) {
    if (d.name == name) return d;
  }
  directives.push_back(Directive{std::string(name), {}});
  return directives.back();
}

// Every placeholder gets a number of its own, returned in page order; a page without any gives an
// empty list and draws nothing. If the source fails midway, the placeholders before that point
// have already been replaced.
support::Result<std::vector<std::uint64_t>> fill_nonces(std::string& page,
                                                        std::string_view placeholder,
                                                        const NonceSource& next_nonce) {
  std::vector<std::uint64_t> nonces;
  std::size_t at = page.find(placeholder);
  while (at != std::string::npos) {
    support::Result<std::uint64_t> nonce = next_nonce();
    if (!nonce) return std::move(nonce).take_error();
    std::string text = std::to_string(*nonce);
    page.replace(at, placeholder.size(), text);
    nonces.push_back(*nonce);
    // The search resumes behind the inserted digits, as the replacement differs in length from the
    // placeholder.
    at = page.find(placeholder, at + text.size());
  }
  return nonces;
}

support::Result<void> add_sources(std::vector<Directive>& directives, std::string_view name,
                                  std::string_view placeholder, HashKind kind, std::string& page,
                                  std::span<const CspHash> global_hashes,
                                  std::span<const CspHash> page_hashes,
                                  const NonceSource& next_nonce) {
  auto filled = fill_nonces(page, placeholder, next_nonce);
  if (!filled) return std::move(filled).take_error();
  const std::vector<std::uint64_t>& nonces = *filled;
  std::vector<std::string_view> hashes;
  // Global hashes come before the page's own, and duplicates between the two lists are kept.
  for (auto list : {global_hashes, page_hashes}) {
    for (const CspHash& hash : list) {
      if (hash.kind == kind) hashes.push_back(hash.value);
    }
  }
  // With nothing to add, the directive is neither created nor changed, so a policy of "default-src
  // 'self'" stays as configured. With one script hash it would gain "; script-src 'self'" followed
  // by that hash.
  if (nonces.empty() && hashes.empty()) return {};

  std::vector<std::string>& sources = directive_named(directives, name).sources;
  if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
    sources.emplace_back("'self'");
  // The nonce is written in decimal, just as fill_nonces() put it into the page; the two texts
  // must match for the browser to accept the element.
  for (std::uint64_t nonce : nonces) sources.push_back("'nonce-" + std::to_string(nonce) + "'");
  for (std::string_view hash : hashes) sources.emplace_back(hash);
  return {};
}

}  // namespace

support::Result<std::string> apply_content_security_policy(std::string& page,
                                                           const CspOptions& options,
                                                           std::span<const CspHash> global_hashes,
                                                           std::span<const CspHash> page_hashes,
                                                           const NonceSource& next_nonce) {
  std::vector<Directive> directives = parse_policy(options.policy);
  // An exempt directive keeps its configured sources, and its placeholders stay in the page
  // unreplaced, because the filling happens inside add_sources().
  if (!options.exempt_script_src) {
    auto added = add_sources(directives, "script-src", kScriptNoncePlaceholder, HashKind::kScript,
                             page, global_hashes, page_hashes, next_nonce);
    if (!added) return std::move(added).take_error();
  }
  if (!options.exempt_style_src) {
    auto added = add_sources(directives, "style-src", kStyleNoncePlaceholder, HashKind::kStyle,
                             page, global_hashes, page_hashes, next_nonce);
    if (!added) return std::move(added).take_error();
  }

  // Sources are separated by single spaces and directives by "; ", so line breaks and tabs in the
  // configured policy do not reach the header.
  std::string header;
  for (const Directive& d : directives) {
    if (!header.empty()) header += "; ";
    header += d.name;
    for (const std::string& source : d.sources) {
      header += ' ';
      header += source;
    }
  }
  return header;
}

}  // namespace shell::assets
