/*
 * Tests how requests for the app's own addresses are answered from stored assets: the path taken
 * from an address, the fallbacks when no entry matches, and the headers and body that come back.
 * The fixture holds two assets at first, and tests add more before they send a request.
 * Diagnostics go to a string stream, so their exact text can be compared. The last two tests need
 * no assets and check the address functions alone.
 */
#include "shell/assets/app_protocol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "tests/support/asset_fixture.hpp"

namespace {

using shell::assets::AppProtocolSettings;
using shell::assets::AssetStore;
using shell::runtime::AppResponse;

// The CRLF line ends would show up in the comparison if serving changed a single byte.
constexpr std::string_view kPage =
    "<!DOCTYPE html>\r\n<html><script src=\"main.js\"></script></html>\r\n";
constexpr std::string_view kScript = "const appURL = \"x\";\r\n";
constexpr std::string_view kAppOrigin = "https://tivalona.localhost";

// The value of the first header with exactly this name, or nothing, which lets a test tell an
// absent header from an empty one.
std::optional<std::string> header(const AppResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

// Starts every test with loader.html and main.js but no index.html, so a lookup that falls through
// to the root index fails unless the test adds one.
class AppProtocolTest : public ::testing::Test {
 protected:
  AppProtocolTest() {
    fixture_.add("/loader.html", kPage).add("/main.js", kScript);
    settings_.diagnostics = &diagnostics_;
  }

  std::optional<AppResponse> request(std::string_view address,
                                     std::string_view origin = kAppOrigin) {
    // The store is made anew for each request, so assets that a test adds between two requests
    // count for the second.
    AssetStore store = fixture_.store();
    return shell::assets::handle_app_request(store, settings_, address, origin);
  }

  shell::test::AssetFixture fixture_;
  AppProtocolSettings settings_;
  std::ostringstream diagnostics_;
};

struct Served {
  std::string_view address;
  std::string_view body;
  std::string_view type;
  std::string_view diagnostic;  // the standard error output expected
};

// Query, fragment, percent-encoding, "./" and a trailing "/" must not change which asset is found.
// Only the last case uses a fallback: "loader" has no entry, "loader.html" has, and one line
// records it.
TEST_F(AppProtocolTest, ServesAssetsWhateverTheFormOfThePath) {
  const Served cases[] = {
      {"tivalona://localhost/loader.html", kPage, "text/html", ""},
      {"tivalona://localhost/loader.html?x=1#top", kPage, "text/html", ""},
      {"tivalona://localhost/main.js#/other.html", kScript, "text/javascript", ""},
      {"tivalona://localhost/main.js/", kScript, "text/javascript", ""},
      // One "/" is dropped before the lookup: the type comes from "main.js/".
      {"tivalona://localhost/main.js//", kScript, "text/html", ""},
      {"tivalona://localhost/%6Dain.js", kScript, "text/javascript", ""},
      {"tivalona://localhost/./main.js", kScript, "text/javascript", ""},
      {"tivalona://localhost/loader", kPage, "text/html",
       "Asset `loader` not found; fallback to loader.html\n"},
  };
  for (const Served& c : cases) {
    SCOPED_TRACE(c.address);
    // Drops the previous case's output, as each case expects only its own.
    diagnostics_.str("");
    std::optional<AppResponse> response = request(c.address);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->reason, "OK");
    EXPECT_EQ(response->body, c.body);
    EXPECT_EQ(header(*response, "Content-Type"), c.type);
    EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), kAppOrigin);
    // No policy is configured here, so none may be sent.
    EXPECT_FALSE(header(*response, "Content-Security-Policy"));
    EXPECT_EQ(diagnostics_.str(), c.diagnostic);
  }
}

TEST_F(AppProtocolTest, FailsForMissingAssetsAndForeignAddresses) {
  const std::string_view cases[] = {
      "tivalona://localhost/Main.js",  // keys are case-sensitive
      "tivalona://localhost",          // no index.html
      "tivalona://localhost/",
      "tivalona://localhost?loader.html",
      "tivalona://localhostX/loader.html",  // other hosts are not the app origin
      "tivalona://localhost.example/loader.html",
      "tivalona://localhost:80/loader.html",
      "https://tivalona.localhost/loader.html",  // not rewritten
      "tivalona://other/loader.html",
      "",
  };
  for (std::string_view address : cases) {
    SCOPED_TRACE(address);
    EXPECT_FALSE(request(address));
  }
}

TEST_F(AppProtocolTest, MissingAssetLeavesOneDiagnosticLine) {
  EXPECT_FALSE(request("tivalona://localhost/Main.js"));
  // The whole output is compared, so the later fallbacks, which fail as well, must add no lines.
  EXPECT_EQ(diagnostics_.str(), "Asset `Main.js` not found; fallback to Main.js.html\n");

  AssetStore store = fixture_.store();
  // get_asset gives the reason as an error text, where handle_app_request only answers with
  // nothing.
  auto answer = shell::assets::get_asset(store, settings_, "Main.js");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "asset not found: Main.js");
}

// The same address, "/none", is asked for before and after the root index exists: first it fails,
// then it gets the root page. "/sub" is answered by its own folder's index.
TEST_F(AppProtocolTest, FallsBackToFolderIndexThenRootIndex) {
  fixture_.add("/sub/index.html", "<p>sub</p>");
  EXPECT_EQ(request("tivalona://localhost/sub")->body, "<p>sub</p>");
  EXPECT_FALSE(request("tivalona://localhost/none"));

  fixture_.add("/index.html", "<p>root</p>");
  EXPECT_EQ(request("tivalona://localhost/none")->body, "<p>root</p>");
  EXPECT_EQ(request("tivalona://localhost")->body, "<p>root</p>");
}

// An entry that does not decompress must not end the lookup: "/page" falls through to
// "/page.html". "/broken.js", a stream cut to 3 bytes, has no fallback to reach and fails.
TEST_F(AppProtocolTest, UndecodableEntryCountsAsAbsent) {
  fixture_.add_raw("/page", "not brotli at all").add("/page.html", "<p>page</p>");
  fixture_.add_raw("/broken.js", shell::test::brotli_compress("x = 1;").substr(0, 3));
  EXPECT_EQ(request("tivalona://localhost/page")->body, "<p>page</p>");
  EXPECT_FALSE(request("tivalona://localhost/broken.js"));
}

// In HTML, 0xff and the unfinished 0xc3 become one U+FFFD each and the "(" after them is kept. The
// three bytes of an encoded surrogate, ed a0 80, become three. A leading byte order mark stays.
// The .bin asset holds the same bytes as bad.html and comes back unchanged.
TEST_F(AppProtocolTest, ReplacesInvalidUtf8InHtmlOnly) {
  fixture_.add("/bad.html", "<p>a\xff\xc3(b</p>").add("/bad.bin", "<p>a\xff\xc3(b</p>");
  fixture_.add("/bom.html", "\xEF\xBB\xBF<p>\xed\xa0\x80</p>");
  EXPECT_EQ(request("tivalona://localhost/bad.html")->body, "<p>a\uFFFD\uFFFD(b</p>");
  EXPECT_EQ(request("tivalona://localhost/bom.html")->body, "\uFEFF<p>\uFFFD\uFFFD\uFFFD</p>");
  EXPECT_EQ(request("tivalona://localhost/bad.bin")->body, "<p>a\xff\xc3(b</p>");
}

// The allowed origin is that of the window that asks, not a fixed one.
TEST_F(AppProtocolTest, AllowsTheRequestingWindowsOrigin) {
  auto response = request("tivalona://localhost/main.js", "https://player.example.com");
  ASSERT_TRUE(response);
  EXPECT_EQ(header(*response, "Access-Control-Allow-Origin"), "https://player.example.com");

  // A value that is not plain visible ASCII is left out rather than sent.
  response = request("tivalona://localhost/main.js", "https://плеер.example");
  ASSERT_TRUE(response);
  EXPECT_FALSE(header(*response, "Access-Control-Allow-Origin"));
  // Only the one header is dropped; the rest of the response is still sent.
  EXPECT_TRUE(header(*response, "Content-Type"));
}

TEST_F(AppProtocolTest, ConfiguredPolicyRewritesPagesAndAddsTheHeader) {
  fixture_.add("/csp.html", "<script nonce=\"__BRIDGE_SCRIPT_NONCE__\"></script>")
      .add_global_hash(shell::assets::HashKind::kScript, "'sha256-abc='");
  settings_.content_security_policy = "default-src 'self'";
  // A fixed source makes the nonce predictable: 42 must appear both in the page and in the header.
  settings_.nonce_source = [] { return std::uint64_t{42}; };

  auto response = request("tivalona://localhost/csp.html");
  ASSERT_TRUE(response);
  // The placeholder in the page gets the nonce that the header names; a browser runs the script
  // only if the two agree.
  EXPECT_EQ(response->body, "<script nonce=\"42\"></script>");
  EXPECT_EQ(header(*response, "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'nonce-42' 'sha256-abc='");
  // Scripts are served as they are stored, whatever the policy.
  EXPECT_EQ(request("tivalona://localhost/main.js")->body, kScript);
  EXPECT_FALSE(header(*request("tivalona://localhost/main.js"), "Content-Security-Policy"));
}

// The path ends at the first "?" or "#", loses one trailing "/" and is percent-decoded, so "%2F"
// gives a "/" and "x//" gives "x/". An incomplete escape such as "%4" stays as text, and decoded
// bytes that are not UTF-8 become U+FFFD. An empty path or another host gives index.html.
TEST(AppRequestPathTest, ExtractsTheAssetPath) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"tivalona://localhost/loader.html", "loader.html"},
      {"tivalona://localhost/a/b.js?q=/c#d", "a/b.js"},
      {"tivalona://localhost/a%20b%2Fc", "a b/c"},
      {"tivalona://localhost/%FF", "\uFFFD"},
      {"tivalona://localhost/%C3(%4", "\uFFFD(%4"},
      {"tivalona://localhost/%EF%BB%BFa", "\uFEFFa"},
      {"tivalona://localhost/x//", "x/"},
      {"tivalona://localhost", "index.html"},
      {"tivalona://localhost/", "index.html"},
      {"tivalona://elsewhere/loader.html", "index.html"},
  };
  for (const auto& [address, path] : cases) {
    EXPECT_EQ(shell::assets::app_request_path(address), path) << address;
  }
}

TEST(Webview2AddressTest, RewritesAppOriginRequestsToTheInternalForm) {
  using shell::assets::internal_address_of_webview2_request;
  EXPECT_EQ(shell::assets::webview2_app_origin(), "https://tivalona.localhost");
  EXPECT_EQ(shell::assets::webview2_app_origin(true), "http://tivalona.localhost");
  EXPECT_EQ(shell::assets::webview2_request_filter(), "https://tivalona.*");

  EXPECT_EQ(internal_address_of_webview2_request("https://tivalona.localhost/loader.html"),
            "tivalona://localhost/loader.html");
  EXPECT_EQ(
      internal_address_of_webview2_request("https://tivalona.localhost/a?u=https://tivalona.x"),
      "tivalona://localhost/a?u=tivalona://x");
  EXPECT_EQ(internal_address_of_webview2_request("http://tivalona.localhost/main.js", true),
            "tivalona://localhost/main.js");
  // Without the flag only https counts, so the address accepted just above is refused here.
  EXPECT_FALSE(internal_address_of_webview2_request("http://tivalona.localhost/main.js"));
  EXPECT_FALSE(internal_address_of_webview2_request("https://player.example/tivalona.localhost"));
  // Caught by the filter, but not the app origin: no asset for it.
  auto foreign =
      internal_address_of_webview2_request("https://tivalona.localhost.evil/loader.html");
  ASSERT_TRUE(foreign);
  // The result is not empty, but loader.html is no longer what it asks for.
  EXPECT_EQ(shell::assets::app_request_path(*foreign), "index.html");
}

}  // namespace
