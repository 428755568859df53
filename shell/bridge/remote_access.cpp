/*
 * Sorts a page address into local, when scheme, host and port all equal the app origin's, or
 * remote, where the entry list decides. The decision also carries two partial-match flags, which
 * refusal_text() turns into a message naming the part that found no match. The entries are read
 * under the mutex; the origin fields are set only during construction and need no lock.
 */
#include "shell/bridge/remote_access.hpp"

#include <algorithm>
#include <utility>

#include "shell/bridge/refusal_texts.hpp"

namespace shell::bridge {

RemoteAccessPolicy::RemoteAccessPolicy(std::string_view app_origin,
                                       std::vector<runtime::RemoteAccessEntry> entries)
    : entries_(std::move(entries)) {
  // If the origin does not parse, the scheme stays empty and no address counts as local.
  if (auto origin = support::Url::parse(app_origin)) {
    app_scheme_ = std::string(origin->scheme());
    app_host_ = origin->hostname();
    app_port_ = origin->port_number();
  }
}

AccessDecision RemoteAccessPolicy::decide(std::string_view window_label,
                                          std::string_view address) const {
  AccessDecision decision;
  auto url = support::Url::parse(address);
  if (url && url->scheme() == app_scheme_ && url->hostname() == app_host_ &&
      url->port_number() == app_port_) {
    decision.kind = AccessDecision::Kind::kLocal;
    return decision;
  }

  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    bool window_matches =
        std::find(entry.windows.begin(), entry.windows.end(), window_label) != entry.windows.end();
    bool scheme_matches = url && (!entry.scheme || *entry.scheme == url->scheme());
    // IP addresses never match: only a domain host equal to the entry's.
    bool domain_matches = scheme_matches && url->host_kind() == support::Url::HostKind::kDomain &&
                          url->hostname() == entry.domain;
    // The flags gather over the whole list, while the entry is the first full match, copied so it
    // outlives the lock. With entries main/a.example and other/b.example, window main at b.example
    // sets both flags yet gets no entry; refusal_text() then names the URL, as it tests the window
    // flag first.
    decision.window_matched |= window_matches;
    decision.domain_matched |= domain_matches;
    if (window_matches && domain_matches && !decision.entry) decision.entry = entry;
  }
  return decision;
}

std::string RemoteAccessPolicy::refusal_text(const AccessDecision& decision,
                                             std::string_view window_label,
                                             std::string_view address) {
  // The address in the parser's full form, as the page's developer knows it.
  std::string shown(address);
  if (auto url = support::Url::parse(address)) shown = url->href();

  std::string text;
  if (decision.window_matched) {
    text = "Scope not defined for URL `" + shown + "`.";
  } else if (decision.domain_matched) {
    text = "Scope not defined for window `" + std::string(window_label) + "`.";
  } else {
    text =
        "Scope not defined for window `" + std::string(window_label) + "` and URL `" + shown + "`.";
  }
  text += " ";
  text += kRemoteAccessDocPointer;
  return text;
}

}  // namespace shell::bridge
