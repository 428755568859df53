#include "shell/support/url_host.hpp"

#include <unicode/uidna.h>
#include <unicode/utf8.h>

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

// UTS #46 for Unicode 16 changed the status of a few code points that
// ICU 72 (Unicode 15) already knows: some disallowed capitals are now mapped
// to their small letters, U+1E9E maps to U+00DF instead of "ss", and some
// invisible fillers are now ignored. Browsers follow the newer table, so we
// apply these mappings before ICU's own; UTS #46 mapping is idempotent, so a
// newer ICU makes this a no-op. Returns 0 for a code point to drop.
UChar32 newer_uts46_mapping(UChar32 c) {
  if (c >= 0x10A0 && c <= 0x10C5) return c + (0x2D00 - 0x10A0);  // Georgian capitals
  if ((c >= 0x2061 && c <= 0x2063) || (c >= 0x206A && c <= 0x206F) ||
      (c >= 0x1D173 && c <= 0x1D17A)) {
    return 0;
  }
  switch (c) {
    case 0x04C0:
      return 0x04CF;
    case 0x1E9E:
      return 0x00DF;
    case 0x2132:
      return 0x214E;
    case 0x2183:
      return 0x2184;
    case 0x2F868:
      return 0x36FC;
    case 0x2F874:
      return 0x5F53;
    case 0x2F91F:
      return 0x243AB;
    case 0x2F95F:
      return 0x7AEE;
    case 0x2F9BF:
      return 0x45D7;
    case 0x115F:
    case 0x1160:
    case 0x17B4:
    case 0x17B5:
    case 0x180E:
    case 0x3164:
    case 0xFFA0:
      return 0;
    default:
      return c;
  }
}

// `domain` is valid UTF-8.
std::string apply_newer_uts46_mappings(std::string_view domain) {
  std::string out;
  out.reserve(domain.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(domain.data());
  const auto length = static_cast<int32_t>(domain.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    const UChar32 mapped = newer_uts46_mapping(c);
    if (mapped == c) {
      out.append(domain.substr(start, i - start));
    } else if (mapped != 0) {
      uint8_t encoded[U8_MAX_LENGTH];
      int32_t n = 0;
      U8_APPEND_UNSAFE(encoded, n, mapped);
      out.append(reinterpret_cast<const char*>(encoded), n);
    }
  }
  return out;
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
  const std::string mapped = apply_newer_uts46_mappings(domain);
  out.resize(mapped.size() * 4 + 64);
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(converter, mapped.data(), static_cast<int32_t>(mapped.size()),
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
