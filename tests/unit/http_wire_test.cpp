// The HTTP module's checks and conversions that need no server.

#include <gtest/gtest.h>

#include <map>

#include "shell/modules/http_client.hpp"
#include "shell/modules/http_proxy.hpp"
#include "shell/modules/http_response.hpp"
#include "shell/modules/http_token.hpp"
#include "shell/modules/http_utf8.hpp"

namespace shell::modules {
namespace {

// The index is that of the sequence's first byte, and the count covers the bytes that were still
// acceptable before the fault: E2 82 followed by "A" gives 2, while E0 80 gives 1 because 80
// cannot follow E0. Input that ends inside a so far valid sequence is "incomplete" instead.
TEST(HttpUtf8, ReportsTheFirstFaultAsAUtf8DecoderDoes) {
  struct Case {
    // Some literals below are split because a hex escape takes in all hex digits that follow:
    // "\xFFcd" would be read as one escape, not as a byte and two letters.
    std::string bytes;
    const char* error;  // nullptr: valid
  } cases[] = {
      {"", nullptr},
      {"plain ascii", nullptr},
      {"\xD0\x9F\xD1\x80\xD0\xB8", nullptr},  // При
      {"\xF0\x9F\x8E\xB5", nullptr},          // U+1F3B5
      {"ab\xFF"
       "cd",
       "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong lead
      {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // > U+10FFFF
      {"x\xE2\x82"
       "A",
       "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xF0\x9F\x8E"
       "A",
       "invalid utf-8 sequence of 3 bytes from index 0"},
      {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xF0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const auto& c : cases) {
    auto error = utf8_error(c.bytes);
    if (c.error == nullptr) {
      // The streamed text is evaluated only when the expectation fails, that is, when error holds
      // a value.
      EXPECT_FALSE(error) << *error;
    } else {
      ASSERT_TRUE(error) << c.error;
      EXPECT_EQ(*error, c.error);
    }
  }
}

TEST(HttpToken, MethodsAndHeaderNamesAreTokensAndValuesHaveNoControls) {
  EXPECT_TRUE(is_http_token("GET"));
  EXPECT_TRUE(is_http_token("X-Custom_Header.1~"));
  // An empty name is refused, while an empty header value is accepted below.
  EXPECT_FALSE(is_http_token(""));
  EXPECT_FALSE(is_http_token("G ET"));
  EXPECT_FALSE(is_http_token("Name:"));
  EXPECT_FALSE(is_http_token("Заголовок"));

  EXPECT_TRUE(is_header_value(""));
  EXPECT_TRUE(is_header_value("text/html; q=0.9\tx"));
  EXPECT_TRUE(is_header_value("Привет"));  // bytes from 0x80 up pass
  // CR LF would end the header and let the rest of the value pass as a header of its own.
  EXPECT_FALSE(is_header_value("a\r\nInjected: yes"));
  // The explicit length keeps the null byte in the string; built from the bare literal it would be
  // just "a" and pass.
  EXPECT_FALSE(is_header_value(std::string("a\0b", 3)));
  EXPECT_FALSE(is_header_value("a\x7F"));
}

// The parameter name is matched without regard to case, and quotes and surrounding spaces are
// dropped from the value. A semicolon inside quotes does not separate parameters, so name="a;b"
// does not hide the charset after it. Without a valid media type in front, a charset is not
// reported.
TEST(HttpContentType, FindsTheCharsetParameter) {
  struct Case {
    const char* content_type;
    const char* charset;  // nullptr: none
  } cases[] = {
      {"text/plain; charset=windows-1251", "windows-1251"},
      {"text/plain;CHARSET=\"utf-16\"", "utf-16"},
      {"text/html; q=1; charset=koi8-r ; x=y", "koi8-r"},
      {"text/plain; name=\"a;b\"; charset=latin1", "latin1"},
      {"text/plain", nullptr},
      {"not a media type; charset=koi8-r", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto charset = content_type_charset(c.content_type);
    if (c.charset == nullptr) {
      EXPECT_FALSE(charset) << c.content_type;
    } else {
      ASSERT_TRUE(charset) << c.content_type;
      EXPECT_EQ(*charset, c.charset);
    }
  }
}

TEST(HttpDuration, SecondsAndNanosAddUpInMillisecondsNeverZero) {
  EXPECT_EQ(duration_millis({5, 0}), 5000);
  // 1 * 1000 + 500,000,000 / 1,000,000 = 1500.
  EXPECT_EQ(duration_millis({1, 500'000'000}), 1500);
  EXPECT_EQ(duration_millis({0, 1}), 1);  // rounded up, not "no limit"
  EXPECT_EQ(duration_millis({0, 0}), 1);  // expires at once rather than never
  // The result is capped at the largest signed 32-bit value. The seconds here are the largest
  // 64-bit number, so multiplying them by 1000 unchecked would wrap around.
  EXPECT_EQ(duration_millis({~0ull, 999'999'999}), 2147483647);
}

EnvLookup env(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// A failed parse is recorded as a test failure and yields a default Url, so an empty result is
// never dereferenced. ASSERT cannot be used here, as it needs a function returning void.
support::Url url(const std::string& text) {
  auto parsed = support::Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : support::Url();
}

// A value comes back only for the http scheme, with the upper-case name set, the lower-case one
// absent and no REQUEST_METHOD.
TEST(HttpProxy, UpperCaseHttpProxyIsUsedWhenLibcurlWouldMissIt) {
  EXPECT_EQ(explicit_proxy("http", env({{"HTTP_PROXY", "http://127.0.0.1:3128"}})),
            "http://127.0.0.1:3128");
  // libcurl finds these itself.
  EXPECT_FALSE(
      explicit_proxy("http", env({{"HTTP_PROXY", "http://a:1"}, {"http_proxy", "http://b:1"}})));
  EXPECT_FALSE(explicit_proxy("https", env({{"HTTP_PROXY", "http://a:1"}})));
  EXPECT_FALSE(explicit_proxy("http", env({})));
  // Under CGI the variable may come from a request header.
  EXPECT_FALSE(
      explicit_proxy("http", env({{"HTTP_PROXY", "http://a:1"}, {"REQUEST_METHOD", "GET"}})));
}

TEST(HttpProxy, TheSystemsServerTextNamesOneProxyOrOnePerScheme) {
  struct Case {
    const char* server;
    const char* http;
    const char* https;
  } cases[] = {
      {"proxy.shop.local:3128", "proxy.shop.local:3128", "proxy.shop.local:3128"},
      {"http=a:80;https=b:443", "a:80", "b:443"},
      {" HTTP = a:80 ; ftp=f:21", "a:80", ""},
      {"http=http://a:80;socks=s:1080", "http://a:80", "socks4://s:1080"},
      {"socks=socks5://s:1080", "socks5://s:1080", "socks5://s:1080"},
      {"https=;http=a:1", "a:1", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(system_proxy_for(c.server, "http"), c.http) << c.server;
    EXPECT_EQ(system_proxy_for(c.server, "https"), c.https) << c.server;
  }
}

TEST(HttpProxy, TheBypassListWithWildcardsLocalNamesAndLoopback) {
  struct Case {
    const char* bypass;
    const char* url;
    bool direct;
  } cases[] = {
      {"*.tivalona.ru", "https://player.tivalona.ru/", true},
      {"*.tivalona.ru", "https://tivalona.ru/", false},
      {"*.TIVALONA.ru", "https://player.tivalona.ru/", true},
      {"10.*", "http://10.1.2.3/", true},
      {"10.*", "http://110.1.2.3/", false},
      {"<local>", "http://intranet/", true},
      {"<local>", "http://intranet.shop/", false},
      {"<local>", "http://[fe80::1]/", false},
      {"a.ru;b.ru", "http://b.ru/", true},
      {"a.ru:8080", "http://a.ru:8080/", true},
      {"a.ru:8080", "http://a.ru/", false},
      {"https://a.ru", "https://a.ru/", true},
      {"https://a.ru", "http://a.ru/", false},
      {"", "http://localhost:5000/", true},
      {"", "http://127.0.0.1/", true},
      {"", "http://[::1]/", true},
      {"<-loopback>", "http://127.0.0.1/", false},
      {"<-loopback>;127.0.0.1", "http://127.0.0.1/", true},
      {"", "http://example.ru/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bypasses_proxy(c.bypass, url(c.url)), c.direct) << c.bypass << " " << c.url;
  }
}

// Three kinds of answer must be kept apart: nullopt leaves the choice to libcurl, an empty string
// means a direct connection, and other text is the proxy to use.
TEST(HttpProxy, TheEnvironmentComesFirstThenTheSystemsSettings) {
  SystemProxySettings on;
  on.enabled = true;
  on.server = "http=sys:3128;https=secure:3129";
  on.bypass = "*.local.shop";
  // Captures the settings by reference, so the later changes to enabled and server show through
  // this same lookup.
  const SystemProxyLookup system = [&] { return std::optional(on); };
  const auto choose = [&](const char* address, const EnvLookup& environment,
                          const SystemProxyLookup& lookup) {
    return choose_proxy(url(address), environment, lookup);
  };
  EXPECT_EQ(choose("http://player.tivalona.ru/", env({}), system), "sys:3128");
  EXPECT_EQ(choose("https://player.tivalona.ru/", env({}), system), "secure:3129");
  EXPECT_EQ(choose("https://till.local.shop/", env({}), system), "");
  // Loopback is not in the bypass list above; the built-in exception alone makes it direct.
  EXPECT_EQ(choose("http://127.0.0.1/", env({}), system), "");
  // Any variable libcurl reads for the scheme wins, and libcurl applies it.
  EXPECT_EQ(choose("http://a.ru/", env({{"http_proxy", "http://e:1"}}), system), std::nullopt);
  EXPECT_EQ(choose("https://a.ru/", env({{"HTTPS_PROXY", "http://e:1"}}), system), std::nullopt);
  EXPECT_EQ(choose("https://a.ru/", env({{"all_proxy", "http://e:1"}}), system), std::nullopt);
  // The variable's value is returned here, not nullopt, because libcurl does not read the
  // upper-case HTTP_PROXY by itself.
  EXPECT_EQ(choose("http://a.ru/", env({{"HTTP_PROXY", "http://e:1"}}), system), "http://e:1");
  // A variable for another scheme does not hide the system's proxy.
  EXPECT_EQ(choose("https://a.ru/", env({{"http_proxy", "http://e:1"}}), system), "secure:3129");
  // Switched off, absent, or no system settings at all: libcurl decides.
  on.enabled = false;
  EXPECT_EQ(choose("http://a.ru/", env({}), system), std::nullopt);
  EXPECT_EQ(choose("http://a.ru/", env({}), [] { return std::optional<SystemProxySettings>(); }),
            std::nullopt);
  EXPECT_EQ(choose("http://a.ru/", env({}), SystemProxyLookup()), std::nullopt);
  // On, but naming no proxy for the scheme: direct.
  on.enabled = true;
  on.server = "ftp=f:21";
  // An empty string, not nullopt: the system's settings are on and have been consulted, so libcurl
  // is not left to choose.
  EXPECT_EQ(choose("http://a.ru/", env({}), system), "");
}

}  // namespace
}  // namespace shell::modules
