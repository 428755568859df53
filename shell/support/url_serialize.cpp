// Serialisation of URL records, and the getters and origin read from it.

#include <limits>

#include "shell/support/url.hpp"
#include "shell/support/url_record.hpp"

namespace shell::support {

namespace url_detail {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// No value means that no port is ever dropped as redundant; "file" gets none although it is
// special.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

}  // namespace url_detail

Result<Url> UrlParser::build(const url_detail::UrlRecord& record) {
  Url url;
  std::string& href = url.href_;
  // The 16 extra bytes cover the separators and a port, which take at most 13: ":", "//", ":",
  // "@", ":", five digits, "?" and "#".
  href.reserve(record.scheme.size() + record.username.size() + record.password.size() +
               record.host.text.size() + record.path.size() +
               (record.query ? record.query->size() : 0) +
               (record.fragment ? record.fragment->size() : 0) + 16);
  auto here = [&href] { return static_cast<std::uint32_t>(href.size()); };
  href += record.scheme;
  url.scheme_end_ = here();
  href += ':';
  if (record.host.kind != Url::HostKind::kNone) {
    href += "//";
    url.username_start_ = here();
    href += record.username;
    url.username_end_ = here();
    // The separators are written outside the recorded ranges, so username and password slices
    // exclude ":" and "@". A password without a username still gives ":p@".
    if (!record.password.empty()) href += ':';
    url.password_start_ = here();
    href += record.password;
    url.password_end_ = here();
    if (!record.username.empty() || !record.password.empty()) href += '@';
    url.host_start_ = here();
    href += record.host.text;
    url.host_end_ = here();
    if (record.port) {
      href += ':';
      href += std::to_string(*record.port);
    }
  } else {
    // All the ranges collapse to one empty position, so the getters return empty strings;
    // host_kind_ is what tells no host from an empty one.
    url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ =
        url.host_start_ = url.host_end_ = here();
    // Without it, a path starting with an empty segment would read back as
    // a host.
    if (!record.opaque_path && record.path.size() > 1 && record.path[1] == '/') href += "/.";
  }
  // Taken after any "/.", so the path reads back as "//b" from "foo:/.//b" and record_of() does
  // not pick up the extra dot.
  url.path_start_ = here();
  href += record.path;
  if (record.query) {
    url.query_start_ = here();
    href += '?';
    href += *record.query;
  }
  if (record.fragment) {
    url.fragment_start_ = here();
    href += '#';
    href += *record.fragment;
  }
  // The offsets above were narrowed to 32 bits while the text grew; this test rejects a URL for
  // which they could have wrapped.
  if (href.size() > std::numeric_limits<std::uint32_t>::max()) return error("URL too long");
  url.port_ = record.port;
  url.host_kind_ = record.host.kind;
  url.opaque_path_ = record.opaque_path;
  return url;
}

// The inverse of build(): cuts the components back out of the text, with port, host kind and
// opaque flag taken from their own fields.
url_detail::UrlRecord UrlParser::record_of(const Url& url) {
  url_detail::UrlRecord record;
  record.scheme = url.scheme();
  record.username = url.slice(url.username_start_, url.username_end_);
  record.password = url.slice(url.password_start_, url.password_end_);
  record.host.kind = url.host_kind_;
  record.host.text = url.slice(url.host_start_, url.host_end_);
  record.port = url.port_;
  record.path = url.slice(url.path_start_, url.path_end());
  record.opaque_path = url.opaque_path_;
  const auto end = static_cast<std::uint32_t>(url.href_.size());
  if (url.query_start_) {
    // The + 1 skips the "?". A bare "?" gives an empty but present query, unlike a missing one, so
    // it survives being rebuilt.
    record.query = std::string(url.slice(*url.query_start_ + 1, url.fragment_start_.value_or(end)));
  }
  if (url.fragment_start_) record.fragment = std::string(url.slice(*url.fragment_start_ + 1, end));
  return record;
}

// The path runs to whichever comes first, "?" or "#"; build() writes the query before the
// fragment, so testing in this order is enough.
std::uint32_t Url::path_end() const {
  if (query_start_) return *query_start_;
  if (fragment_start_) return *fragment_start_;
  return static_cast<std::uint32_t>(href_.size());
}

std::string_view Url::scheme() const {
  return slice(0, scheme_end_);
}

std::string Url::protocol() const {
  return std::string(slice(0, scheme_end_ + 1));
}

std::string Url::username() const {
  return std::string(slice(username_start_, username_end_));
}

std::string Url::password() const {
  return std::string(slice(password_start_, password_end_));
}

std::string Url::hostname() const {
  return std::string(slice(host_start_, host_end_));
}

std::string Url::port() const {
  return port_ ? std::to_string(*port_) : std::string();
}

// The port appears only if it is not the scheme's default, because the parser stores a default
// port as none.
std::string Url::host() const {
  std::string out = hostname();
  if (port_) {
    out += ':';
    out += std::to_string(*port_);
  }
  return out;
}

std::string Url::pathname() const {
  return std::string(slice(path_start_, path_end()));
}

std::string Url::search() const {
  if (!query_start_) return {};
  const auto end = fragment_start_.value_or(static_cast<std::uint32_t>(href_.size()));
  // A bare "?" reads as no query.
  if (end - *query_start_ == 1) return {};
  return std::string(slice(*query_start_, end));
}

std::string Url::hash() const {
  // As with search(), a bare "#" reads as no fragment.
  if (!fragment_start_ || href_.size() - *fragment_start_ == 1) return {};
  return std::string(slice(*fragment_start_, static_cast<std::uint32_t>(href_.size())));
}

std::string Url::origin() const {
  const std::string_view s = scheme();
  if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
    std::string out(s);
    out += "://";
    out += host();
    return out;
  }
  if (s == "blob") {
    // A blob URL has the origin of the http(s) URL it wraps.
    auto inner = Url::parse(slice(path_start_, path_end()));
    // The inner scheme is http or https here, so the nested call takes the first branch and cannot
    // recurse further.
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
  }
  return "null";
}

}  // namespace shell::support
