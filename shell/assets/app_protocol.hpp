#pragma once

// The app protocol: how a request address of the shell's own origin becomes
// an embedded asset and a response. Platform-free; each backend only adapts
// its engine's request type and calls handle_app_request().
//
// Addresses the handler takes are in the internal form
// "tivalona://localhost/<path>". An engine that serves the custom scheme
// itself (WebKitGTK) uses that form as its app origin; an engine that cannot
// (WebView2) serves the pages under "https://tivalona.localhost" and rewrites
// each request with internal_address_of_webview2_request() first.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "shell/assets/asset_store.hpp"
#include "shell/runtime/host.hpp"
#include "shell/runtime/shell_config.hpp"
#include "shell/support/result.hpp"

namespace shell::assets {

inline constexpr std::string_view kAppScheme = "tivalona";
// The prefix of every internal address: the app origin of an engine that
// serves the scheme itself.
inline constexpr std::string_view kInternalAppOrigin = "tivalona://localhost";

// The app origin where the engine cannot serve a custom scheme:
// "https://tivalona.localhost" ("http://" with the plain-http switch).
std::string webview2_app_origin(bool use_http_scheme = false);
// The wildcard request filter registered there: "https://tivalona.*".
std::string webview2_request_filter(bool use_http_scheme = false);
// The internal address of a request the filter caught: every
// "https://tivalona." becomes "tivalona://". nullopt when the address is not
// one of ours, and the request is left to the engine.
std::optional<std::string> internal_address_of_webview2_request(std::string_view address,
                                                                bool use_http_scheme = false);

struct AppProtocolSettings {
  // The configured policy; none in this product, and then pages are sent
  // unchanged with no policy header.
  std::optional<std::string> content_security_policy;
  bool exempt_script_src = false;
  bool exempt_style_src = false;
  // Source of policy nonces; empty: the operating system's random numbers.
  std::function<support::Result<std::uint64_t>()> nonce_source;
  // Where the fallback diagnostic line goes; null: the standard error stream.
  std::ostream* diagnostics = nullptr;
};

AppProtocolSettings app_protocol_settings(const runtime::SecuritySettings& security);

// What a lookup returns.
struct AssetAnswer {
  std::string bytes;
  std::string mime_type;
  std::optional<std::string> content_security_policy;
};

// The asset path of an internal address: query and fragment cut off, one
// trailing "/" dropped, percent-decoded (invalid UTF-8 becoming U+FFFD),
// leading "/" removed; "index.html" when nothing is left. An address not
// under kInternalAppOrigin has the empty path (so "index.html").
std::string app_request_path(std::string_view internal_address);

// The asset for `path` with the fallbacks `path`.html (after one diagnostic
// line), `path`/index.html and index.html; fails with
// "asset not found: <path>" (or, with a policy, when no nonce can be drawn).
support::Result<AssetAnswer> get_asset(const AssetStore& store, const AppProtocolSettings& settings,
                                       std::string_view path);

// The full answer to a request: status 200 with Content-Type,
// Access-Control-Allow-Origin (the requesting window's origin) and, when a
// policy is configured, Content-Security-Policy. nullopt: no asset, the
// request fails. Method, request headers and body never change the answer.
std::optional<runtime::AppResponse> handle_app_request(const AssetStore& store,
                                                       const AppProtocolSettings& settings,
                                                       std::string_view internal_address,
                                                       std::string_view window_origin);

}  // namespace shell::assets
