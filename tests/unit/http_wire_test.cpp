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

TEST(HttpUtf8, ReportsTheFirstFaultAsAUtf8DecoderDoes) {
  struct Case {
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
  EXPECT_FALSE(is_http_token(""));
  EXPECT_FALSE(is_http_token("G ET"));
  EXPECT_FALSE(is_http_token("Name:"));
  EXPECT_FALSE(is_http_token("Заголовок"));

  EXPECT_TRUE(is_header_value(""));
  EXPECT_TRUE(is_header_value("text/html; q=0.9\tx"));
  EXPECT_TRUE(is_header_value("Привет"));  // bytes from 0x80 up pass
  EXPECT_FALSE(is_header_value("a\r\nInjected: yes"));
  EXPECT_FALSE(is_header_value(std::string("a\0b", 3)));
  EXPECT_FALSE(is_header_value("a\x7F"));
}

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
  EXPECT_EQ(duration_millis({1, 500'000'000}), 1500);
  EXPECT_EQ(duration_millis({0, 1}), 1);  // rounded up, not "no limit"
  EXPECT_EQ(duration_millis({0, 0}), 1);  // expires at once rather than never
  EXPECT_EQ(duration_millis({~0ull, 999'999'999}), 2147483647);
}

TEST(HttpProxy, UpperCaseHttpProxyIsUsedWhenLibcurlWouldMissIt) {
  const auto env = [](std::map<std::string, std::string> vars) -> EnvLookup {
    return [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  };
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

}  // namespace
}  // namespace shell::modules
