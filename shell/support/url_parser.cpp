// The basic URL parser of the WHATWG URL Standard: a state machine over the
// input's bytes. The input is UTF-8; every non-ASCII byte is in every
// percent-encode set, so working on bytes encodes code points exactly as the
// standard's per-code-point steps do.

#include <cstddef>
#include <string>

#include "shell/support/url.hpp"
#include "shell/support/url_host.hpp"
#include "shell/support/url_percent.hpp"
#include "shell/support/url_record.hpp"

namespace shell::support {

using url_detail::EncodeSet;
using url_detail::Host;
using url_detail::UrlRecord;

namespace {

// Input bytes are widened from unsigned char to 0..255, so -1 cannot collide with one, not even
// with an embedded NUL or 0xFF.
constexpr int kEof = -1;

// States hand a character on in two ways: leaving p alone consumes it, while --p cancels the
// loop's ++p so that the next state reads the same character again.
enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
// Takes an int so that the parser's c can be passed directly; only 'A' to 'Z' change, for example
// 'A' (65) to 'a' (97).
char to_lower(int c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

// Strips leading and trailing C0 controls and spaces, removes every tab and
// newline, and replaces invalid UTF-8 with U+FFFD.
std::string preprocess(std::string_view input) {
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
    input.remove_suffix(1);
  }
  std::string out;
  out.reserve(input.size());
  bool ascii = true;
  for (char c : input) {
    if (c == '\t' || c == '\n' || c == '\r') continue;
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    out += c;
  }
  return ascii ? out : url_detail::utf8_decode_lossy(out);
}

// Accepts "C:" and the older "C|"; the path state rewrites the second form to the first when it
// stores it as the first segment of a file URL.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The letter pair must be a whole segment: "C|", "C:/x" and "C:?q" match, while "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  return s.size() >= 2 && is_windows_drive_letter(s.substr(0, 2)) &&
         (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

// Only `a` is lowered, so `b` must already be lower case; a `b` of "%2E" could not match.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != b[i]) return false;
  }
  return true;
}

// Percent-encoded dots count as dots, so "%2E" cannot be used to keep a dot segment in the path.
bool is_single_dot(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The first segment of a non-opaque path, without its "/".
std::string_view first_segment(std::string_view path) {
  if (path.empty()) return {};
  // The search starts at 1 to skip the leading "/": for "/C:/a" it finds index 3 and returns the
  // two characters "C:".
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

// Drops the last segment with its "/": "/a/b" becomes "/a", "/a" becomes "", and an empty path
// stays empty.
void shorten_path(UrlRecord& url) {
  const std::string_view path = url.path;
  // A file path made of just a drive, such as "/C:", is left whole, so ".." cannot climb above the
  // drive.
  if (url.scheme == "file" && !path.empty() && path.find('/', 1) == std::string_view::npos &&
      is_normalized_windows_drive_letter(path.substr(1))) {
    return;
  }
  const std::size_t last = path.rfind('/');
  if (last != std::string_view::npos) url.path.resize(last);
}

}  // namespace

Result<Url> Url::parse(std::string_view input, const Url* base) {
  return UrlParser::parse(input, base);
}

// Runs one pass of the state machine per character, plus at least one with kEof so that the last
// state can flush `buffer`. Components collect in `url`, and build() turns them into a Url; any
// failure returns at once and discards the partial record.
Result<Url> UrlParser::parse(std::string_view raw_input, const Url* base_url) {
  const std::string input = preprocess(raw_input);
  std::optional<UrlRecord> base;
  if (base_url != nullptr) base = record_of(*base_url);

  UrlRecord url;
  bool special = false;
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;

  // Signed, because p drops to -1 when the first character has to be read again.
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  std::ptrdiff_t p = 0;
  auto remaining_starts_with = [&](char ch) { return p + 1 < n && input[p + 1] == ch; };
  // `special` mirrors the scheme and decides how backslashes, hosts and queries are read, so the
  // scheme must be changed through here to keep the two in step.
  auto set_scheme = [&](std::string scheme) {
    url.scheme = std::move(scheme);
    special = url_detail::is_special_scheme(url.scheme);
  };
  // '?' starts the query and '#' the fragment; says whether `ch` did.
  auto begin_query_or_fragment = [&](int ch) {
    if (ch == '?') {
      url.query.emplace();
      state = State::kQuery;
      return true;
    }
    if (ch == '#') {
      url.fragment.emplace();
      state = State::kFragment;
      return true;
    }
    return false;
  };
  // Needs a base. The relative states that call it are entered only after kNoScheme or kScheme has
  // checked that there is one.
  auto copy_authority_from_base = [&] {
    url.username = base->username;
    url.password = base->password;
    url.host = base->host;
    url.port = base->port;
  };

  for (;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(input[p]) : kEof;
    // Computed before the switch, so it still reflects the old scheme in a state that calls
    // set_scheme itself.
    const bool slash = c == '/' || (special && c == '\\');
    switch (state) {
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer += to_lower(c);
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += to_lower(c);
        } else if (c == ':') {
          set_scheme(std::move(buffer));
          buffer.clear();
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (special && base && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          // Not a scheme after all: read the input again as a relative URL.
          buffer.clear();
          state = State::kNoScheme;
          // The loop's ++p brings this back to 0. It also works when the whole input looked like a
          // scheme, as in "abc", because the end test then sees -1 and goes on.
          p = -1;
        }
        break;

      case State::kNoScheme:
        if (!base) return error("relative URL without a base");
        if (base->opaque_path && c != '#') {
          return error("relative URL against a base with an opaque path");
        }
        // Only "#..." gets here. The '#' is consumed, and everything but the fragment comes from
        // the base.
        if (base->opaque_path) {
          set_scheme(base->scheme);
          url.path = base->path;
          url.opaque_path = true;
          url.query = base->query;
          url.fragment.emplace();
          state = State::kFragment;
        } else {
          state = base->scheme == "file" ? State::kFile : State::kRelative;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        set_scheme(base->scheme);
        // `slash` was computed before set_scheme, when `special` could still be false, so the
        // backslash test is repeated with the new value.
        if (c == '/' || (special && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          copy_authority_from_base();
          url.path = base->path;
          url.query = base->query;
          // "?x" keeps the base path and replaces the query, "#x" keeps both, and an empty input
          // copies both unchanged. Anything else drops the query and the last path segment before
          // the new path is read.
          if (!begin_query_or_fragment(c) && c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // The base's path is not copied: the input began with one slash, so its path replaces
          // the whole of the old one.
          copy_authority_from_base();
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // An earlier '@' turned out to belong to the credentials, so it is put back in encoded
          // form. "a:b@c@h" gives username "a" and password "b%40c"; only the last '@' separates
          // the host.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // The first ':' splits username from password; later ones are encoded into the
            // password. The flag outlives this loop, so text after a second '@' still goes to the
            // password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            url_detail::append_encoded(password_token_seen ? url.password : url.username,
                                       static_cast<unsigned char>(b), EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || slash || c == '?' || c == '#') {
          if (at_sign_seen && buffer.empty()) return error("empty host");
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kHost:
        // Colons inside brackets belong to an IPv6 address: in "[::1]:80" only the one after "]"
        // starts the port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return error("empty host");
          auto host = url_detail::parse_host(buffer, !special);
          if (!host) return std::move(host).take_error();
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || slash || c == '?' || c == '#') {
          --p;
          if (special && buffer.empty()) return error("empty host");
          auto host = url_detail::parse_host(buffer, !special);
          if (!host) return std::move(host).take_error();
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPort:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || slash || c == '?' || c == '#') {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              // Checked after every digit, so the value before each multiplication is at most
              // 65535 and cannot overflow 32 bits however many digits follow. Leading zeros are
              // harmless: "0080" is 80.
              if (port > 65535) return error("invalid port number");
            }
            if (url_detail::default_port(url.scheme) == port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return error("invalid port number");
        }
        break;

      case State::kFile:
        set_scheme("file");
        url.host = Host{Url::HostKind::kEmpty, {}};
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (!begin_query_or_fragment(c) && c != kEof) {
            url.query.reset();
            if (starts_with_windows_drive_letter(std::string_view(input).substr(p))) {
              url.path.clear();
            } else {
              shorten_path(url);
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            const std::string_view drive = first_segment(base->path);
            if (!starts_with_windows_drive_letter(std::string_view(input).substr(p)) &&
                is_normalized_windows_drive_letter(drive)) {
              url.path += '/';
              url.path += drive;
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // "file://C|/": the drive letter is the first path segment, read
            // from the buffer by the path state.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host = Host{Url::HostKind::kEmpty, {}};
            state = State::kPathStart;
          } else {
            auto host = url_detail::parse_host(buffer, false);
            if (!host) return std::move(host).take_error();
            if (host->text == "localhost") *host = Host{Url::HostKind::kEmpty, {}};
            url.host = std::move(*host);
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (!begin_query_or_fragment(c) && c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == kEof || slash || c == '?' || c == '#') {
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // A dot segment at the end leaves an empty last segment: "/a/b/.." becomes "/a/". When
            // a slash follows, the next segment brings its own "/", so adding one here would
            // double it.
            if (!slash) url.path += '/';
          } else if (is_single_dot(buffer)) {
            if (!slash) url.path += '/';
          } else {
            // Applies to the first segment only: "/C|/a" becomes "/C:/a", while the "C|" in
            // "/a/C|" is kept.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.path += '/';
            url.path += buffer;
          }
          buffer.clear();
          begin_query_or_fragment(c);
        } else {
          // '%' is not in the path set, so existing escapes pass through unchanged and the dot
          // tests above can still recognise "%2e".
          url_detail::append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::kPath);
        }
        break;

      case State::kOpaquePath:
        if (begin_query_or_fragment(c)) break;
        if (c == ' ') {
          // A space just before the query or fragment is encoded, so that
          // the serialisation parses back to the same path.
          url.path += remaining_starts_with('?') || remaining_starts_with('#') ? "%20" : " ";
        } else if (c != kEof) {
          url_detail::append_encoded(url.path, static_cast<unsigned char>(c),
                                     EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          // The special-query set adds the apostrophe, so "?a'b" becomes "a%27b" for http but
          // stays as it is for a non-special scheme.
          url_detail::append_encoded(*url.query, static_cast<unsigned char>(c),
                                     special ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          url_detail::append_encoded(*url.fragment, static_cast<unsigned char>(c),
                                     EncodeSet::kFragment);
        }
        break;
    }
    // Tested after the switch so that the kEof pass runs. A state that did --p at the end leaves p
    // below n, which gives the next state its own kEof pass.
    if (p >= n) break;
  }
  return build(url);
}

}  // namespace shell::support
