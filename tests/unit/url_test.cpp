// Behaviour of the URL API beyond what the web-platform-tests data pins:
// failure texts, the record accessors, form-urlencoding and lossy
// percent-decoding.

#include "shell/support/url.hpp"

#include <gtest/gtest.h>

namespace shell::support {
namespace {

// Several inputs sit just past a limit: port 65536 is one above the largest, 0x100000000 needs 33
// bits, and 256 does not fit the last IPv4 part. "a%25b" fails because the host is percent-decoded
// first and then holds a bare "%". The sc scheme is not a special one, so its host is checked as
// an opaque string and has its own text.
TEST(Url, FailureTexts) {
  struct Case {
    const char* input;
    const char* text;
  } cases[] = {
      {"/relative", "relative URL without a base"},
      {"http://user@/", "empty host"},
      {"http:///", "empty host"},
      {"http://host:65536/", "invalid port number"},
      {"http://host:8a/", "invalid port number"},
      {"http://1.2.3.256/", "invalid IPv4 address"},
      {"http://0x100000000/", "invalid IPv4 address"},
      {"http://[1::2::3]/", "invalid IPv6 address"},
      {"http://[::1/", "invalid IPv6 address"},
      {"http://a%25b/", "invalid domain character"},
      {"http://a<b/", "invalid domain character"},
      {"http://\xE2\x80\x8D.com/", "invalid international domain name"},
      {"sc://a b/", "invalid host character"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    // Must be an ASSERT: error() below is meaningful only for a failed parse, just as href() here
    // is only for a successful one.
    ASSERT_FALSE(url) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error(), c.text) << c.input;
  }
}

// A mailto path has no segments to resolve "other" against, so only a fragment can be added to it.
TEST(Url, OpaquePathBaseOnlyTakesAFragment) {
  auto base = Url::parse("mailto:someone@example.org");
  ASSERT_TRUE(base);
  EXPECT_FALSE(Url::parse("other", &*base));
  auto with_fragment = Url::parse("#top", &*base);
  ASSERT_TRUE(with_fragment);
  EXPECT_EQ(with_fragment->href(), "mailto:someone@example.org#top");
}

TEST(Url, RecordAccessors) {
  struct Case {
    const char* input;
    Url::HostKind kind;
    std::optional<std::uint16_t> port;
    bool opaque_path;
    const char* scheme;
  } cases[] = {
      {"https://Example.COM:8443/a", Url::HostKind::kDomain, 8443, false, "https"},
      {"http://example.com:80/", Url::HostKind::kDomain, std::nullopt, false, "http"},
      {"http://0x7f.1/", Url::HostKind::kIpv4, std::nullopt, false, "http"},
      {"ws://[::ffff:1.2.3.4]:0/", Url::HostKind::kIpv6, 0, false, "ws"},
      {"file:///etc/hosts", Url::HostKind::kEmpty, std::nullopt, false, "file"},
      {"sc://h%C3%A9/", Url::HostKind::kOpaque, std::nullopt, false, "sc"},
      {"sc:/no/host", Url::HostKind::kNone, std::nullopt, false, "sc"},
      {"mailto:x@y", Url::HostKind::kNone, std::nullopt, true, "mailto"},
  };
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    ASSERT_TRUE(url) << c.input << ": " << url.error();
    EXPECT_EQ(url->host_kind(), c.kind) << c.input;
    EXPECT_EQ(url->port_number(), c.port) << c.input;
    EXPECT_EQ(url->has_opaque_path(), c.opaque_path) << c.input;
    EXPECT_EQ(url->scheme(), c.scheme) << c.input;
  }
}

TEST(Url, ResolvesAgainstItsOwnResults) {
  // A base that itself came from a relative parse keeps every component.
  auto first = Url::parse("https://u:p@h:1/x/y/z");
  ASSERT_TRUE(first);
  // From /x/y/z the "z" is dropped, ".." removes "y" and "." adds nothing, which leaves /x/b/c.
  auto base = Url::parse("../b/./c?q#f", &*first);
  ASSERT_TRUE(base);
  EXPECT_EQ(base->href(), "https://u:p@h:1/x/b/c?q#f");
  auto url = Url::parse("d", &*base);
  ASSERT_TRUE(url);
  // "d" replaces the last segment, and the base's query and fragment are not inherited; the
  // credentials are, though the origin leaves them out.
  EXPECT_EQ(url->href(), "https://u:p@h:1/x/b/d");
  EXPECT_EQ(url->origin(), "https://h:1");
}

TEST(Url, ReparsingTheHrefGivesTheSameUrl) {
  // Shapes whose serialisation needs care to read back the same.
  for (const char* input :
       {"web+demo:/.//not-a-host/", "sc:/..//p", "sc:opaque \t?q", "file://C|/x/..",
        "http://[0:0:0:0:0:ffff:7f00:1]/", "sc://%C3%A9@h/?\xFF#\x01"}) {
    auto url = Url::parse(input);
    ASSERT_TRUE(url) << input << ": " << url.error();
    auto again = Url::parse(url->href());
    ASSERT_TRUE(again) << url->href();
    // Take "web+demo:/.//not-a-host/": its path is //not-a-host/, and written without the "/." it
    // would read back as a host.
    EXPECT_EQ(again->href(), url->href());
    EXPECT_EQ(again->pathname(), url->pathname());
  }
}

TEST(Url, InvalidUtf8InputBecomesReplacementCharacters) {
  auto url = Url::parse("http://h/\xC3(\xFF?\xE2\x82");
  ASSERT_TRUE(url);
  // One replacement for each broken sequence, percent-encoded in the result: C3 cut off by "(",
  // the lone FF, and the unfinished E2 82 at the end.
  EXPECT_EQ(url->href(), "http://h/%EF%BF%BD(%EF%BF%BD?%EF%BF%BD");
}

TEST(FormUrlencode, UsesPlusForSpaceAndTheStandardsByteSet) {
  EXPECT_EQ(form_urlencode({}), "");
  // An empty name and value still produce "=", so the pair is not lost.
  EXPECT_EQ(form_urlencode({{"a b", "c+d"}, {"", ""}, {"x", "*-._~!'()"}}),
            "a+b=c%2Bd&=&x=*-._%7E%21%27%28%29");
  EXPECT_EQ(form_urlencode({{"q", "\xD0\xBC\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0&=%/"}}),
            "q=%D0%BC%D1%83%D0%B7%D1%8B%D0%BA%D0%B0%26%3D%25%2F");
}

TEST(PercentDecodeLossy, DecodesAndReplacesInvalidUtf8) {
  struct Case {
    const char* text;
    const char* decoded;
  } cases[] = {
      {"/%6Dain.js", "/main.js"},
      {"%D0%BC%d1%83", "\xD0\xBC\xD1\x83"},
      {"100%", "100%"},
      {"%zz%4", "%zz%4"},
      {"a+b", "a+b"},
      {"%FF", "\xEF\xBF\xBD"},
      {"%C3", "\xEF\xBF\xBD"},
      {"%C3%28", "\xEF\xBF\xBD("},
      {"%E2%82%41",
       "\xEF\xBF\xBD"
       "A"},
      {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
      {"%F0%9F%8E%B5", "\xF0\x9F\x8E\xB5"},
  };
  // Escapes become bytes first and the bytes are then read as UTF-8, so "%C3%28" gives U+FFFD and
  // "(". Incomplete escapes such as "%zz" stay as written, and "+" is not a space here.
  for (const auto& c : cases) EXPECT_EQ(percent_decode_lossy(c.text), c.decoded) << c.text;
}

}  // namespace
}  // namespace shell::support
