// Decoding the HTTP module's commands, and the texts pages get for bad ones.

#include "shell/modules/http_command.hpp"

#include <gtest/gtest.h>

namespace shell::modules {
namespace {

using support::Json;

// Taking a Json parameter lets the tests write a message inline as nested braces, which convert to
// a JSON value at the call.
support::Result<HttpCommand> decode(const Json& message) {
  return decode_http_command(message);
}

// Request options around `fields`, decoded.
support::Result<RequestOptions> options_with(Json fields) {
  Json options = {{"method", "GET"}, {"url", "http://127.0.0.1/x"}};
  // update() overwrites keys that are already there, so a test can replace a default, as
  // UrlMustParse does with `url`, and keep the other one.
  options.update(fields);
  return decode_request_options(options);
}

TEST(HttpCommand, ReadsTheThreeCommands) {
  auto created = decode({{"cmd", "createClient"}});
  ASSERT_TRUE(created) << created.error();
  // Without an `options` key the optional stays empty; it is not filled with a default
  // ClientOptions.
  EXPECT_FALSE(std::get<CreateClient>(*created).options);

  created = decode(
      {{"cmd", "createClient"}, {"options", {{"maxRedirections", 0}, {"connectTimeout", 5}}}});
  ASSERT_TRUE(created) << created.error();
  const auto& options = *std::get<CreateClient>(*created).options;
  // Zero is a value of its own and must not be read as absent: it switches redirects off, while an
  // absent limit leaves the default in force.
  EXPECT_EQ(options.max_redirections, 0u);
  EXPECT_EQ(options.connect_timeout->secs, 5u);

  // 4000000000 is above the largest signed 32-bit number, 2147483647, but fits an unsigned one, so
  // reading the identifier as signed would break this case.
  auto dropped = decode({{"cmd", "dropClient"}, {"client", 4000000000u}});
  ASSERT_TRUE(dropped) << dropped.error();
  EXPECT_EQ(std::get<DropClient>(*dropped).client, 4000000000u);

  auto request = decode({{"cmd", "httpRequest"},
                         {"client", 7},
                         {"options", {{"method", "post"}, {"url", "https://example.com/a b"}}}});
  ASSERT_TRUE(request) << request.error();
  const auto& http = std::get<HttpRequest>(*request);
  EXPECT_EQ(http.client, 7u);
  // The method is kept as the page wrote it and is upper-cased only when the module runs the
  // request. The URL is already normalised here, so the space in it has become %20.
  EXPECT_EQ(http.options.method, "post");
  EXPECT_EQ(http.options.url.href(), "https://example.com/a%20b");
  EXPECT_EQ(http.options.response_type, ResponseType::kJson);
}

TEST(HttpCommand, RefusesUnknownCommandsAndMissingFields) {
  auto unknown = decode({{"cmd", "fetch"}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(),
            "unknown variant `fetch`, expected one of "
            "`createClient`, `dropClient`, `httpRequest`");
  auto missing = decode({{"cmd", "dropClient"}});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `client`");
  auto no_url = decode({{"cmd", "httpRequest"}, {"client", 1}, {"options", {{"method", "GET"}}}});
  ASSERT_FALSE(no_url);
  // The field is missing inside the nested `options`, yet the message names just the field and not
  // the path to it.
  EXPECT_EQ(no_url.error(), "missing field `url`");
}

// A bare number counts whole seconds, and the object form needs both members. The nanos stop at
// 999999999: 1000000000 would make a full second and is refused, not carried over into secs.
TEST(HttpCommand, DurationsAreSecondsOrSecsAndNanos) {
  struct Case {
    Json json;
    std::optional<Duration> duration;  // none: refused
  } cases[] = {
      {5, Duration{5, 0}},
      {{{"secs", 1}, {"nanos", 500000000}}, Duration{1, 500000000}},
      {{{"secs", 0}, {"nanos", 999999999}}, Duration{0, 999999999}},
      {{{"secs", 0}, {"nanos", 1000000000}}, std::nullopt},
      {{{"secs", 1}}, std::nullopt},
      {-1, std::nullopt},
      {1.5, std::nullopt},
      {"5", std::nullopt},
  };
  for (const auto& c : cases) {
    auto duration = decode_duration(c.json);
    if (c.duration) {
      ASSERT_TRUE(duration) << c.json.dump() << ": " << duration.error();
      EXPECT_EQ(duration->secs, c.duration->secs);
      EXPECT_EQ(duration->nanos, c.duration->nanos);
    } else {
      ASSERT_FALSE(duration) << c.json.dump();
      // The refused shapes share one text, because the error only says that neither form matched,
      // not which member was wrong.
      EXPECT_EQ(duration.error(),
                "data did not match any variant of untagged enum TimeoutDuration");
    }
  }
  auto timeout = options_with({{"timeout", {{"secs", 2}, {"nanos", 1}}}});
  ASSERT_TRUE(timeout) << timeout.error();
  EXPECT_EQ(timeout->timeout->secs, 2u);
  EXPECT_EQ(timeout->timeout->nanos, 1u);
}

TEST(HttpCommand, ResponseTypeIsOneTwoOrThree) {
  for (int type : {1, 2, 3}) {
    auto options = options_with({{"responseType", type}});
    ASSERT_TRUE(options) << options.error();
    // The enumerators carry the numbers used in the message, so a cast is enough to compare them;
    // renumbering the enum would break pages.
    EXPECT_EQ(static_cast<int>(options->response_type), type);
  }
  // An explicit null counts as an absent field and gives the default, kJson.
  auto null = options_with({{"responseType", nullptr}});
  ASSERT_TRUE(null) << null.error();
  EXPECT_EQ(null->response_type, ResponseType::kJson);
  for (int type : {0, 4, 65535}) {
    auto refused = options_with({{"responseType", type}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
              "invalid value: " + std::to_string(type) + ", expected one of: 1, 2, 3");
  }
  // A number in a string is not converted. 70000 does not fit 16 bits, unlike 65535 above, and
  // only its refusal is checked here, not the text.
  EXPECT_FALSE(options_with({{"responseType", "2"}}));
  EXPECT_FALSE(options_with({{"responseType", 70000}}));
}

TEST(HttpCommand, QueryAndHeadersKeepThePagesOrder) {
  auto options = options_with(
      {{"query", {{"b", "1"}, {"a", "2"}}}, {"headers", {{"X-B", "1"}, {"X-A", "2"}}}});
  ASSERT_TRUE(options) << options.error();
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // Comparing vectors of pairs makes the order count: passing through a sorted map would put `a`
  // before `b` and fail.
  EXPECT_EQ(options->query, (Pairs{{"b", "1"}, {"a", "2"}}));
  EXPECT_EQ(options->headers, (Pairs{{"X-B", "1"}, {"X-A", "2"}}));
  // Header values must be strings; the number 1 is refused, not turned into "1".
  EXPECT_FALSE(options_with({{"headers", {{"X-A", 1}}}}));
}

TEST(HttpCommand, BodyKindsAndFormParts) {
  auto json = options_with({{"body", {{"type", "Json"}, {"payload", {{"z", 1}, {"a", 2}}}}}});
  ASSERT_TRUE(json) << json.error();
  // The payload keeps the page's member order as well, so `z` is still written before `a`.
  EXPECT_EQ(std::get<JsonBody>(*json->body).value.dump(), R"({"z":1,"a":2})");
  auto bytes = options_with({{"body", {{"type", "Bytes"}, {"payload", {0, 255}}}}});
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::get<BytesBody>(*bytes->body).bytes, (std::vector<std::uint8_t>{0, 255}));
  // Each element must fit a byte: 255 passes above, 256 is refused and not wrapped to 0.
  EXPECT_FALSE(options_with({{"body", {{"type", "Bytes"}, {"payload", {256}}}}}));
  auto unknown = options_with({{"body", {{"type", "Xml"}, {"payload", ""}}}});
  ASSERT_FALSE(unknown);
  // Only the start is compared, so the list of accepted kinds that may follow is not fixed by this
  // test.
  EXPECT_EQ(unknown.error().rfind("unknown variant `Xml`", 0), 0u) << unknown.error();

  // A form part is either a plain string or an object with `file`. Within `file`, a string is
  // taken as a path and an array as the bytes themselves.
  auto form = options_with({{"body",
                             {{"type", "Form"},
                              {"payload",
                               {{"name", "value"},
                                {"path", {{"file", "/tmp/a"}, {"mime", "text/plain"}}},
                                {"data", {{"file", {1, 2}}, {"fileName", "a.bin"}}}}}}}});
  ASSERT_TRUE(form) << form.error();
  const auto& fields = std::get<FormBody>(*form->body).fields;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(std::get<std::string>(fields[0].second), "value");
  EXPECT_EQ(std::get<FilePath>(std::get<FormFile>(fields[1].second).file).path, "/tmp/a");
  EXPECT_EQ(std::get<FormFile>(fields[1].second).mime, "text/plain");
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(std::get<FormFile>(fields[2].second).file),
            (std::vector<std::uint8_t>{1, 2}));

  // The two texts tell how far decoding got. With `mime` set to 5 the object itself does not fit,
  // so FormField is named. With `file` holding 300 the object fits but its content does not, so
  // FileContent is named.
  struct Case {
    Json part;
    const char* error;
  } cases[] = {
      {5, "data did not match any variant of untagged enum FormField"},
      {Json::object({{"mime", "x"}}), "data did not match any variant of untagged enum FormField"},
      {Json::object({{"file", "/a"}, {"mime", 5}}),
       "data did not match any variant of untagged enum FormField"},
      {Json::object({{"file", 5}}), "data did not match any variant of untagged enum FileContent"},
      {Json::object({{"file", {1, 300}}}),
       "data did not match any variant of untagged enum FileContent"},
  };
  for (const auto& c : cases) {
    auto refused = options_with({{"body", {{"type", "Form"}, {"payload", {{"f", c.part}}}}}});
    ASSERT_FALSE(refused) << c.part.dump();
    EXPECT_EQ(refused.error(), c.error) << c.part.dump();
  }
}

TEST(HttpCommand, UrlMustParse) {
  auto relative = options_with({{"url", "/relative"}});
  ASSERT_FALSE(relative);
  EXPECT_NE(relative.error().find("relative URL without a base"), std::string::npos)
      << relative.error();
}

TEST(HttpCommand, ErrorsFromATextSayWhere) {
  auto document =
      support::parse_json(R"({"cmd": "createClient", "options": {"connectTimeout": "x"}})");
  ASSERT_TRUE(document) << document.error();
  auto refused = decode_http_command(*document);
  ASSERT_FALSE(refused);
  // The position is known only because the message came from parse_json; the values built in code
  // above give the same text without one. The prefix stops before the column number, which is left
  // open.
  EXPECT_EQ(refused.error().rfind("data did not match any variant of untagged "
                                  "enum TimeoutDuration at line 1 column",
                                  0),
            0u)
      << refused.error();
}

}  // namespace
}  // namespace shell::modules
