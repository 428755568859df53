#include "shell/support/url_host.hpp"

#include <unicode/uidna.h>

#include <memory>

#include "shell/support/url_ip.hpp"
#include "shell/support/url_percent.hpp"

namespace shell::support::url_detail {
namespace {

constexpr const char* kInvalidDomain = "invalid international domain name";

struct IdnaCloser {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The ICU object is immutable once opened and safe to share between threads.
const UIDNA* idna() {
  static const std::unique_ptr<UIDNA, IdnaCloser> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* opened =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, IdnaCloser>(U_SUCCESS(status) ? opened : nullptr);
  }();
  return instance.get();
}

// Errors ICU always reports that the URL Standard switches off: hyphen
// placement (CheckHyphens=false) and lengths (VerifyDnsLength=false).
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// An ASCII domain is only lowercased: as in browsers, its labels (even
// "xn--" ones) are not validated.
bool needs_idna(std::string_view domain) {
  for (char c : domain) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

Result<Host> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
      return error("invalid host character");
    }
  }
  Host host{input.empty() ? Url::HostKind::kEmpty : Url::HostKind::kOpaque, {}};
  append_encoded(host.text, input, EncodeSet::kC0Control);
  return host;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  std::string out;
  if (!needs_idna(domain)) {
    out.reserve(domain.size());
    for (char c : domain) out += ascii_lower(c);
    return out;
  }
  const UIDNA* converter = idna();
  if (converter == nullptr) return error(kInvalidDomain);
  out.resize(domain.size() * 4 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(converter, domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return error(kInvalidDomain);
    out.resize(static_cast<std::size_t>(length));
    if (out.empty()) return error(kInvalidDomain);
    return out;
  }
  return error(kInvalidDomain);
}

Result<Host> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return error("invalid IPv6 address");
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::move(address).take_error();
    return Host{Url::HostKind::kIpv6, "[" + serialize_ipv6(*address) + "]"};
  }
  if (is_opaque) return parse_opaque_host(input);
  auto ascii = domain_to_ascii(utf8_decode_lossy(percent_decode(input)));
  if (!ascii) return std::move(ascii).take_error();
  for (char c : *ascii) {
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
      return error("invalid domain character");
    }
  }
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::move(address).take_error();
    return Host{Url::HostKind::kIpv4, serialize_ipv4(*address)};
  }
  return Host{Url::HostKind::kDomain, std::move(*ascii)};
}

}  // namespace shell::support::url_detail
