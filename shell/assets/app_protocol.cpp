/*
 * Turns a request address into an embedded asset and the response that carries it.
 * handle_app_request() cuts the address down to a path with app_request_path(), get_asset() tries
 * that path and its fallbacks in the store, and the result is wrapped in headers. HTML pages are
 * made valid UTF-8 and, with a configured policy, have their nonces filled in before they are
 * sent. The webview2 functions share one prefix, so that the origin, the request filter and the
 * rewriting to the internal form agree.
 */
#include "shell/assets/app_protocol.hpp"

#include <iostream>

#include "shell/assets/content_security_policy.hpp"
#include "shell/assets/mime.hpp"
#include "shell/support/random.hpp"
#include "shell/support/text_decoder.hpp"
#include "shell/support/url.hpp"

namespace shell::assets {

namespace {

std::string webview2_prefix(bool use_http_scheme) {
  std::string prefix = use_http_scheme ? "http://" : "https://";
  prefix += kAppScheme;
  prefix += '.';
  return prefix;
}

// The normalised key is handed back with the bytes so that the caller knows which file answered;
// it is written even when nothing is found.
std::optional<std::string> lookup(const AssetStore& store, const std::string& path,
                                  std::string* found_key) {
  *found_key = normalize_asset_key(path);
  return store.get(*found_key);
}

// `bytes` with invalid UTF-8 replaced by U+FFFD; a leading byte-order mark
// stays, as the asset has it.
std::string utf8_lossy(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  std::string text = support::decode_text(bytes, "UTF-8");
  // This relies on decode_text() having dropped the mark; had it kept it, the text would now begin
  // with two.
  if (bytes.starts_with(kByteOrderMark)) text.insert(0, kByteOrderMark);
  return text;
}

// Header values must be plain visible ASCII; anything else is left out.
bool is_plain_header_value(std::string_view value) {
  for (char c : value) {
    if (c < 0x20 || c > 0x7e) return false;
  }
  return true;
}

void add_header(runtime::HeaderList& headers, std::string name, std::string_view value) {
  if (is_plain_header_value(value)) headers.emplace_back(std::move(name), std::string(value));
}

}  // namespace

std::string webview2_app_origin(bool use_http_scheme) {
  return webview2_prefix(use_http_scheme) + "localhost";
}

std::string webview2_request_filter(bool use_http_scheme) {
  return webview2_prefix(use_http_scheme) + "*";
}

std::optional<std::string> internal_address_of_webview2_request(std::string_view address,
                                                                bool use_http_scheme) {
  const std::string prefix = webview2_prefix(use_http_scheme);
  if (!address.starts_with(prefix)) return std::nullopt;
  std::string replacement = std::string(kAppScheme) + "://";
  std::string out;
  out.reserve(address.size());
  std::size_t start = 0;
  for (std::size_t at = address.find(prefix); at != std::string_view::npos;
       at = address.find(prefix, start)) {
    out.append(address.substr(start, at - start));
    out += replacement;
    start = at + prefix.size();
  }
  out.append(address.substr(start));
  return out;
}

// Only the policy is carried over. The exemptions stay off, nonces come from support::random_u64()
// and diagnostics go to std::cerr unless the caller changes the result.
AppProtocolSettings app_protocol_settings(const runtime::SecuritySettings& security) {
  AppProtocolSettings settings;
  settings.content_security_policy = security.content_security_policy;
  return settings;
}

std::string app_request_path(std::string_view internal_address) {
  std::string_view address = internal_address.substr(0, internal_address.find_first_of("?#"));
  std::string_view path;
  // Only the origin itself counts: "tivalona://localhostX/..." or
  // "tivalona://localhost.example/..." is another host and gets no asset.
  if (address.starts_with(kInternalAppOrigin)) {
    std::string_view rest = address.substr(kInternalAppOrigin.size());
    if (rest.empty() || rest.front() == '/') path = rest;
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = support::percent_decode_lossy(path);
  if (decoded.empty()) return "index.html";
  return decoded.substr(1);
}

support::Result<AssetAnswer> get_asset(const AssetStore& store, const AppProtocolSettings& settings,
                                       std::string_view path) {
  const std::string requested(path);
  std::string key;
  std::optional<std::string> bytes = lookup(store, requested, &key);
  if (!bytes) {
    std::ostream& out = settings.diagnostics ? *settings.diagnostics : std::cerr;
    out << "Asset `" << requested << "` not found; fallback to " << requested << ".html\n";
    bytes = lookup(store, requested + ".html", &key);
  }
  if (!bytes) bytes = lookup(store, requested + "/index.html", &key);
  if (!bytes) bytes = lookup(store, "index.html", &key);
  if (!bytes) return support::error("asset not found: " + requested);

  AssetAnswer answer;
  // `key` names the file that was found, not the one asked for: a request for "about" answered by
  // about.html is handled as HTML and gets that page's hashes.
  if (key.ends_with(".html")) {
    answer.bytes = utf8_lossy(*bytes);
    if (settings.content_security_policy) {
      CspOptions options{*settings.content_security_policy, settings.exempt_script_src,
                         settings.exempt_style_src};
      NonceSource nonce = settings.nonce_source;
      if (!nonce) nonce = [] { return support::random_u64(); };
      // This edits answer.bytes in place, so the page and the header carry the same nonces. On
      // failure the partly filled page is discarded with `answer`.
      auto policy = apply_content_security_policy(answer.bytes, options, store.global_hashes(),
                                                  store.page_hashes(key), nonce);
      if (!policy) return std::move(policy).take_error();
      answer.content_security_policy = std::move(*policy);
    }
  } else {
    answer.bytes = std::move(*bytes);
  }
  answer.mime_type = std::string(mime_type_of(answer.bytes, requested));
  return answer;
}

std::optional<runtime::AppResponse> handle_app_request(const AssetStore& store,
                                                       const AppProtocolSettings& settings,
                                                       std::string_view internal_address,
                                                       std::string_view window_origin) {
  support::Result<AssetAnswer> asset =
      get_asset(store, settings, app_request_path(internal_address));
  // An unknown path alone does not lead here, as it falls back to index.html; that page must be
  // missing or undecodable too, or the policy step must have failed.
  if (!asset) return std::nullopt;

  runtime::AppResponse response;
  response.status = 200;
  response.reason = "OK";
  add_header(response.headers, "Content-Type", asset->mime_type);
  add_header(response.headers, "Access-Control-Allow-Origin", window_origin);
  if (asset->content_security_policy) {
    add_header(response.headers, "Content-Security-Policy", *asset->content_security_policy);
  }
  response.body = std::move(asset->bytes);
  return response;
}

}  // namespace shell::assets
