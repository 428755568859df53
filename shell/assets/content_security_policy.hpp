#pragma once

// The content security policy sent with an HTML asset, built from a policy
// given in the configuration: per-response nonces for the page's placeholders
// and the hashes of the embedded scripts and styles.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/assets/asset_store.hpp"
#include "shell/support/result.hpp"

namespace shell::assets {

struct CspOptions {
  std::string_view policy;  // "directive source ...; directive ..."
  bool exempt_script_src = false;
  bool exempt_style_src = false;
};

// Placeholders a page writes where a fresh nonce belongs.
inline constexpr std::string_view kScriptNoncePlaceholder = "__BRIDGE_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNoncePlaceholder = "__BRIDGE_STYLE_NONCE__";

using NonceSource = std::function<support::Result<std::uint64_t>()>;

// Replaces each nonce placeholder in `page` by a number from `next_nonce` and
// returns the header text (or the nonce source's failure): for "script-src" and "style-src" (unless
// exempt)
// "'self'", the nonces and the hashes of that kind are added when there is
// any nonce or hash; directives are kept in their configured order.
support::Result<std::string> apply_content_security_policy(std::string& page,
                                                           const CspOptions& options,
                                                           std::span<const CspHash> global_hashes,
                                                           std::span<const CspHash> page_hashes,
                                                           const NonceSource& next_nonce);

}  // namespace shell::assets
