/*
 * Checks how a content security policy is applied to a page: placeholders in the page are replaced
 * with drawn nonces, and the same nonces, along with the hashes, are added to the matching
 * directives of the header. The page is changed in place while the header is returned, so the
 * helper hands back both. The nonce source is passed in as a callback, which makes the numbers
 * predictable and lets a test make the draw fail.
 */
#include "shell/assets/content_security_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using shell::assets::CspHash;
using shell::assets::CspOptions;
using shell::assets::HashKind;

struct Policy {
  std::string page;
  std::string header;
};

Policy apply(std::string page, const CspOptions& options, std::vector<CspHash> global = {},
             std::vector<CspHash> own = {}) {
  // Nonces count up from 7, so the number in an expected text tells in which order the
  // placeholders were filled.
  std::uint64_t next = 7;
  auto header = shell::assets::apply_content_security_policy(
      page, options, global, own, [&] { return shell::support::Result<std::uint64_t>(next++); });
  return {page, header ? *header : "failed: " + header.error()};
}

TEST(ContentSecurityPolicyTest, AddsNoncesAndHashesPerDirective) {
  const std::vector<CspHash> global = {{HashKind::kScript, "'sha256-s='"},
                                       {HashKind::kStyle, "'sha256-t='"}};
  const std::vector<CspHash> own = {{HashKind::kScript, "'sha256-own='"}};
  Policy p = apply(
      "<script nonce=__BRIDGE_SCRIPT_NONCE__></script><style nonce=__BRIDGE_STYLE_NONCE__>"
      "</style><script nonce=__BRIDGE_SCRIPT_NONCE__></script>",
      {"default-src 'none';  script-src https://cdn.example 'self' ;img-src *"}, global, own);
  // Script placeholders are filled before style ones: the two scripts take 7 and 8, and the style
  // between them gets 9.
  EXPECT_EQ(p.page, "<script nonce=7></script><style nonce=9></style><script nonce=8></script>");
  // The policy has no style-src, so one is added at the end, starting from 'self'. Global hashes
  // come before the page's own, and the uneven spacing around semicolons is evened out.
  EXPECT_EQ(p.header,
            "default-src 'none'; script-src https://cdn.example 'self' 'nonce-7' 'nonce-8' "
            "'sha256-s=' 'sha256-own='; img-src *; style-src 'self' 'nonce-9' 'sha256-t='");
}

TEST(ContentSecurityPolicyTest, LeavesDirectivesAloneWithoutNoncesOrHashes) {
  Policy p = apply("<p>no scripts</p>", {"default-src 'self'; default-src *"});
  EXPECT_EQ(p.page, "<p>no scripts</p>");
  // When a directive is repeated the first one counts, so default-src * is dropped.
  EXPECT_EQ(p.header, "default-src 'self'");
}

TEST(ContentSecurityPolicyTest, ExemptDirectivesKeepPlaceholdersAndSources) {
  const std::vector<CspHash> global = {{HashKind::kScript, "'sha256-s='"}};
  Policy p =
      apply("__BRIDGE_SCRIPT_NONCE__ __BRIDGE_STYLE_NONCE__",
            {"script-src 'none'", /*exempt_script_src=*/true, /*exempt_style_src=*/false}, global);
  // The exempt script placeholder draws no nonce, which leaves 7, the first number, for the style.
  // The script hash is held back too.
  EXPECT_EQ(p.page, "__BRIDGE_SCRIPT_NONCE__ 7");
  EXPECT_EQ(p.header, "script-src 'none'; style-src 'self' 'nonce-7'");
}

TEST(ContentSecurityPolicyTest, FailsWhenNoNonceCanBeDrawn) {
  std::string page = "<script nonce=__BRIDGE_SCRIPT_NONCE__></script>";
  auto header = shell::assets::apply_content_security_policy(
      page, {"script-src 'self'"}, {}, {},
      [] { return shell::support::Result<std::uint64_t>(shell::support::error("no entropy")); });
  ASSERT_FALSE(header);
  EXPECT_EQ(header.error(), "no entropy");
}

}  // namespace
