// The HTTP module against real servers on 127.0.0.1.

#include "shell/modules/http_module.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "shell/support/json_value.hpp"
#include "tests/support/http_test_server.hpp"

namespace shell::modules {
namespace {

using Json = nlohmann::ordered_json;
using shell::testing::HttpTestServer;
using shell::testing::TestCertificate;

// The product's HTTP scope, and the rest left as the product has it.
HttpModuleSettings settings() {
  HttpModuleSettings settings;
  // The host is a wildcard, so the test server is in scope whatever its port, while ftp and file
  // URLs stay outside, which ScopeIsCheckedBeforeTheClient relies on.
  settings.scope = {"https://*/", "http://*/"};
  return settings;
}

// An empty value leaves the default limit in force, whereas 0 stops redirects from being followed
// at all.
ClientOptions max_redirections(std::optional<std::uint64_t> max) {
  ClientOptions options;
  options.max_redirections = max;
  return options;
}

support::Url url_of(const std::string& text) {
  auto url = support::Url::parse(text);
  // An ASSERT cannot be used in a function that returns a value, so a bad URL is recorded as a
  // failure and an empty Url is returned in its place.
  EXPECT_TRUE(url) << text << ": " << url.error();
  return url ? *url : support::Url();
}

RequestOptions request(std::string method, const std::string& url,
                       ResponseType type = ResponseType::kJson) {
  RequestOptions options;
  // The method goes in unchecked, so tests can pass lower-case or malformed ones and see what the
  // module makes of them.
  options.method = std::move(method);
  options.url = url_of(url);
  options.response_type = type;
  return options;
}

// Waits for the answer; the limit only keeps a broken build from hanging.
support::Result<Json> wait_for(std::future<support::Result<Json>>& answer) {
  if (answer.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    return support::error("test: no answer within a minute");
  }
  // get() uses up the future, so an answer can be fetched only once.
  return answer.get();
}

std::future<support::Result<Json>> send(HttpModule& module, std::uint32_t client,
                                        const RequestOptions& options) {
  // The callback shares ownership of the promise, which therefore lives until the answer comes,
  // possibly on another thread and after this function has returned. A second answer would make
  // set_value throw.
  auto promise = std::make_shared<std::promise<support::Result<Json>>>();
  auto answer = promise->get_future();
  module.request(client, options, [promise](support::Result<Json> result) {
    promise->set_value(std::move(result));
  });
  return answer;
}

// Blocks until the answer is in, so requests made through it follow one another. Tests that need a
// request left open call send() and wait later.
support::Result<Json> run(HttpModule& module, std::uint32_t client, const RequestOptions& options) {
  auto answer = send(module, client, options);
  return wait_for(answer);
}

// The value of the first header of that name (case-insensitive) the server
// received, or nothing.
std::optional<std::string> received_header(const Json& echo, std::string name) {
  // Both names are lowered before comparing. The cast to unsigned char is needed because
  // std::tolower is undefined for negative values, which a plain char can hold.
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The echo lists headers as [name, value] pairs. On a const Json, operator[] requires the key to
  // exist, so this helper may only be given the data of an echo answer.
  for (const auto& pair : echo["headers"]) {
    std::string key = pair[0];
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (key == name) return pair[1].get<std::string>();
  }
  return std::nullopt;
}

// The echo spells the body out as byte numbers, so bytes that are not valid UTF-8 survive the trip
// through JSON: [0, 1, 255] becomes a string of three chars again.
std::string received_body(const Json& echo) {
  std::string body;
  for (const auto& byte : echo["body"]) body.push_back(static_cast<char>(byte.get<int>()));
  return body;
}

// One server is shared by the whole suite, while gtest builds a new fixture, and with it a new
// module, for each test. Clients therefore never carry over between tests, but state on the server
// does, such as requests it is holding.
class HttpModuleTest : public ::testing::Test {
 protected:
  // The suite owns the server through a raw pointer from here until TearDownTestSuite deletes it.
  // If the start fails the pointer is null, and SetUp then fails each test before its body can use
  // it.
  static void SetUpTestSuite() { server_ = HttpTestServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override { ASSERT_NE(server_, nullptr) << "the test server did not start"; }

  std::uint32_t client(ClientOptions options = {}) {
    // A failure is recorded and 0 returned, so the calling test carries on with an identifier that
    // was not handed to it.
    auto id = module_.create_client(options);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
  }
  std::string url(const std::string& path) const { return server_->url(path); }

  static HttpTestServer* server_;
  HttpModule module_{settings()};
};

HttpTestServer* HttpModuleTest::server_ = nullptr;

TEST_F(HttpModuleTest, RecordHasItsFieldsInOrderAndDuplicateHeadersBothWays) {
  auto record = run(module_, client(), request("GET", url("/dup")));
  ASSERT_TRUE(record) << record.error();
  // ordered_json iterates in insertion order, so collecting the keys checks the order of the
  // fields and not just their presence.
  std::vector<std::string> keys;
  for (const auto& item : record->items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"url", "status", "headers", "rawHeaders", "data"}));
  EXPECT_EQ((*record)["url"], url("/dup"));
  EXPECT_EQ((*record)["status"], 200);
  // The server sends x-dup twice. `headers` has room for one value and keeps the last, while
  // `rawHeaders` keeps both in the order received.
  EXPECT_EQ((*record)["headers"]["x-dup"], "two");
  EXPECT_EQ((*record)["rawHeaders"]["x-dup"], Json::array({"one", "two"}));
  EXPECT_EQ((*record)["headers"]["content-length"], "2");
  EXPECT_EQ((*record)["data"], Json::object());
}

// The type is chosen per request, so one client serves the whole table. It decides how the same
// kind of body is turned into `data`: parsed, listed as bytes or decoded to text. That is why
// /text passes here as kText and fails as kJson in the next test.
TEST_F(HttpModuleTest, DataFollowsTheResponseType) {
  const std::uint32_t id = client();
  struct Case {
    const char* path;
    ResponseType type;
    Json data;
  } cases[] = {
      {"/json", ResponseType::kJson, {{"a", 1}}},
      {"/bytes", ResponseType::kBinary, Json::array({255, 0})},
      {"/cp1251", ResponseType::kText, "Привет"},
      {"/utf16", ResponseType::kText, "Привет"},  // the byte-order mark wins over the charset
      {"/text", ResponseType::kText, "not json"},
  };
  for (const auto& c : cases) {
    auto record = run(module_, id, request("GET", url(c.path), c.type));
    ASSERT_TRUE(record) << c.path << ": " << record.error();
    // Bytes are kept as a byte string, which answers spell out as numbers.
    EXPECT_EQ(*support::to_json_text((*record)["data"]), c.data.dump()) << c.path;
  }
}

TEST_F(HttpModuleTest, BodiesThatAreNotJsonFailTypeOneAsNetworkErrors) {
  const std::uint32_t id = client();
  // An empty body is not JSON either: it fails and does not turn into null or an empty object.
  for (const char* path : {"/text", "/empty"}) {
    auto record = run(module_, id, request("GET", url(path)));
    ASSERT_FALSE(record) << path;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the prefix is left open, here and in the tests below.
    EXPECT_EQ(record.error().rfind("Network Error: ", 0), 0u) << record.error();
  }
  // The client stays usable.
  EXPECT_TRUE(run(module_, id, request("GET", url("/json"))));
}

TEST_F(HttpModuleTest, HeaderValueThatIsNotUtf8FailsWithTheDecodersText) {
  auto record = run(module_, client(), request("GET", url("/bad-header")));
  ASSERT_FALSE(record);
  // The text comes without the network prefix. Index 2 counts from zero, so the first two bytes of
  // the value were fine and the third was not.
  EXPECT_EQ(record.error(), "invalid utf-8 sequence of 1 bytes from index 2");
}

// /redirect/N takes N hops to reach /redirect/0. With a limit of 2, /redirect/2 arrives and
// /redirect/3 needs a third hop and fails. Without a limit set, 10 hops pass and 11 do not, which
// pins the default at 10.
TEST_F(HttpModuleTest, RedirectsFollowUpToTheLimit) {
  struct Case {
    std::optional<std::uint64_t> max;
    const char* path;
    bool ok;
  } cases[] = {
      {std::nullopt, "/redirect/3", true},
      {std::nullopt, "/redirect/10", true},
      {std::nullopt, "/redirect/11", false},
      {2, "/redirect/2", true},
      {2, "/redirect/3", false},
  };
  for (const auto& c : cases) {
    auto record = run(module_, client(max_redirections(c.max)), request("GET", url(c.path)));
    const std::string what = std::string(c.path) + " max " + (c.max ? std::to_string(*c.max) : "-");
    if (c.ok) {
      ASSERT_TRUE(record) << what << ": " << record.error();
      // The record carries the URL that finally answered, not the one that was asked for.
      EXPECT_EQ((*record)["url"], url("/redirect/0")) << what;
      EXPECT_EQ((*record)["data"]["redirects"], "done") << what;
    } else {
      ASSERT_FALSE(record) << what;
      EXPECT_EQ(record.error().rfind("Network Error: ", 0), 0u) << record.error();
    }
  }
}

TEST_F(HttpModuleTest, ZeroRedirectionsReturnsTheRedirectItself) {
  // A limit of 0 does not mean failing at the first hop: the 301 is the answer, under the URL that
  // was asked for. Text is requested because the body, "moved", would not parse as JSON.
  auto record =
      run(module_, client(max_redirections(0)), request("GET", url("/moved"), ResponseType::kText));
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["status"], 301);
  EXPECT_EQ((*record)["url"], url("/moved"));
  EXPECT_EQ((*record)["headers"]["location"], "/echo");
  EXPECT_EQ((*record)["data"], "moved");
}

TEST_F(HttpModuleTest, RedirectsChangeTheMethodAsBrowsersDo) {
  const std::uint32_t id = client();
  // 301 and 302 turn a POST into a GET but leave PUT and DELETE alone, 303 turns all three into a
  // GET, and 307 and 308 keep both method and body.
  struct Case {
    int status;
    const char* method;
    const char* then;  // the method the target receives
    bool keeps_body;
  } cases[] = {
      {301, "POST", "GET", false},      {302, "POST", "GET", false},
      {303, "POST", "GET", false},      {303, "PUT", "GET", false},
      {303, "DELETE", "GET", false},    {301, "PUT", "PUT", true},
      {302, "DELETE", "DELETE", false}, {307, "POST", "POST", true},
      {308, "PATCH", "PATCH", true},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.status) + " " + c.method;
    auto options = request(c.method, url("/go?status=" + std::to_string(c.status) + "&to=/echo"));
    // DELETE goes without a body, which is why its 302 row expects none although the method is
    // kept.
    if (std::string(c.method) != "DELETE") options.body = TextBody{"payload"};
    // Set for DELETE as well, so the check on this header below depends only on whether the method
    // changed, not on whether there was a body.
    options.headers = {{"Content-Type", "text/plain"}};
    auto echo = run(module_, id, options);
    ASSERT_TRUE(echo) << what << ": " << echo.error();
    const Json& seen = (*echo)["data"];
    EXPECT_EQ((*echo)["url"], url("/echo")) << what;
    EXPECT_EQ(seen["method"], c.then) << what;
    EXPECT_EQ(received_body(seen), c.keeps_body ? "payload" : "") << what;
    // Turned into a GET, the request loses its body's headers too.
    EXPECT_EQ(received_header(seen, "Content-Type").has_value(), seen["method"] == c.method)
        << what;
  }
}

TEST_F(HttpModuleTest, CredentialsStayWithTheirOrigin) {
  const std::uint32_t id = client();
  auto options = request("GET", url("/go?status=307&to=http://localhost:{port}/echo"));
  options.headers = {{"Authorization", "Bearer secret"}, {"Cookie", "a=1"}, {"X-Other", "kept"}};
  auto echo = run(module_, id, options);
  ASSERT_TRUE(echo) << echo.error();
  EXPECT_EQ((*echo)["url"], "http://localhost:" + std::to_string(server_->port()) + "/echo");
  EXPECT_FALSE(received_header((*echo)["data"], "Authorization"));
  EXPECT_FALSE(received_header((*echo)["data"], "Cookie"));
  EXPECT_EQ(received_header((*echo)["data"], "X-Other"), "kept");

  // The counterpart: a redirect within the origin must keep the credentials, or sites that
  // redirect internally would lose the login.
  options = request("GET", url("/go?status=307&to=/echo"));
  options.headers = {{"Authorization", "Bearer secret"}};
  echo = run(module_, id, options);
  ASSERT_TRUE(echo) << echo.error();
  EXPECT_EQ(received_header((*echo)["data"], "Authorization"), "Bearer secret");
}

TEST_F(HttpModuleTest, RedirectsLeaveOnlyForTheWeb) {
  auto refused =
      run(module_, client(), request("GET", url("/go?status=302&to=file:///etc/passwd")));
  // The first URL is in scope, so the request does start; it fails at the redirect, before any
  // file could be read as an answer.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("Network Error: ", 0), 0u) << refused.error();
}

TEST_F(HttpModuleTest, TimeoutsLimitTheWholeRequest) {
  const std::uint32_t id = client();
  // One limit is in whole seconds and one in nanos alone, 0.3 seconds. If nanos were ignored, the
  // second would become zero, and libcurl takes a zero timeout as no limit.
  for (Duration timeout : {Duration{1, 0}, Duration{0, 300'000'000}}) {
    auto options = request("GET", url("/stall"));
    options.timeout = timeout;
    auto record = run(module_, id, options);
    ASSERT_FALSE(record);
    EXPECT_EQ(record.error().rfind("Network Error: ", 0), 0u) << record.error();
    EXPECT_NE(record.error().find("timed out"), std::string::npos) << record.error();
  }
  // The same client then succeeds under its own 5 seconds, so an earlier request's limit does not
  // stick to the client.
  auto options = request("GET", url("/json"));
  options.timeout = Duration{5, 0};
  EXPECT_TRUE(run(module_, id, options));
}

// A server that stops in the middle of a body: the request's timeout ends it;
// without one, everything else goes on and the body arrives whole once the
// server resumes.
TEST_F(HttpModuleTest, ABodyThatStallsIsEndedByTheTimeoutOrWaitedForAlone) {
  const std::uint32_t id = client();
  auto timed = request("GET", url("/stall-body"), ResponseType::kText);
  timed.timeout = Duration{1, 0};
  auto ended = run(module_, id, timed);
  ASSERT_FALSE(ended);
  EXPECT_EQ(ended.error().rfind("Network Error: ", 0), 0u) << ended.error();
  EXPECT_NE(ended.error().find("timed out"), std::string::npos) << ended.error();

  auto stalled =
      send(module_, id, request("GET", url("/stall-body?key=midway"), ResponseType::kText));
  // Runs on the same client as the stalled request, which shows that the stall blocks neither the
  // client nor the thread that moves the data.
  auto other = run(module_, id, request("GET", url("/json")));
  ASSERT_TRUE(other) << other.error();
  // A wait of zero only polls. The stalled request must still be open here, or the test would not
  // show that the other one overtook it.
  EXPECT_EQ(stalled.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  ASSERT_TRUE(
      run(module_, client(), request("GET", url("/release?key=midway"), ResponseType::kText)));
  auto record = wait_for(stalled);
  ASSERT_TRUE(record) << record.error();
  // All 32 bytes are there, so neither the part sent before the stall nor the part after it was
  // lost.
  EXPECT_EQ((*record)["data"], std::string(32, 'x'));
}

// The product's ceiling is 256 MiB: a body declared at exactly that size is
// taken (this server then stalls, and the timeout ends it), one byte more is
// refused as soon as the body starts, without waiting for it.
TEST_F(HttpModuleTest, ABodyDeclaredAboveTheCeilingIsRefusedAtOnce) {
  const std::uint32_t id = client();
  auto at_ceiling =
      request("GET", url("/stall-body?length=" + std::to_string(kMaxResponseBodyBytes)),
              ResponseType::kText);
  at_ceiling.timeout = Duration{1, 0};
  auto stalled = run(module_, id, at_ceiling);
  ASSERT_FALSE(stalled);
  // Both halves of this test end in an error, so the text is what tells them apart: "timed out"
  // means the declared size was accepted and the body was waited for.
  EXPECT_NE(stalled.error().find("timed out"), std::string::npos) << stalled.error();

  auto above =
      request("GET", url("/stall-body?length=" + std::to_string(kMaxResponseBodyBytes + 1)),
              ResponseType::kText);
  above.timeout = Duration{30, 0};  // only a failing build waits for it
  auto refused = run(module_, id, above);
  ASSERT_FALSE(refused);
  // The limit is given in bytes: 256 * 1024 * 1024 = 268435456.
  EXPECT_EQ(refused.error(),
            "Network Error: response body is larger than the limit of 268435456 bytes");
  EXPECT_TRUE(run(module_, id, request("GET", url("/json"))));
}

// With the ceiling lowered, bodies are judged as they arrive as well as by
// their declared length: at the ceiling they pass whole, one byte over fails.
TEST_F(HttpModuleTest, ABodyOverTheCeilingFailsWhetherDeclaredOrNot) {
  constexpr std::size_t kCeiling = 1 << 20;
  // The ceiling belongs to a module's settings, so this test builds a module of its own; the
  // fixture's keeps the default.
  HttpModuleSettings lowered = settings();
  lowered.client.max_body_bytes = kCeiling;
  HttpModule module(lowered);
  auto id = module.create_client({});
  ASSERT_TRUE(id) << id.error();
  struct Case {
    std::size_t size;
    bool declared;
  };
  // A chunked body announces no length, so it has to be counted while it arrives: 1048576 bytes
  // pass and 1048577 fail. The declared pair must end the same way.
  for (const Case& c : {Case{kCeiling, false}, Case{kCeiling + 1, false}, Case{kCeiling, true},
                        Case{kCeiling + 1, true}}) {
    SCOPED_TRACE(std::to_string(c.size) + (c.declared ? " declared" : " chunked"));
    auto options = request(
        "GET", url("/stream?size=" + std::to_string(c.size) + (c.declared ? "&declare=1" : "")),
        ResponseType::kText);
    auto record = run(module, *id, options);
    if (c.size <= kCeiling) {
      ASSERT_TRUE(record) << record.error();
      // The size is compared to make sure a body at the limit is delivered whole and not cut
      // short.
      EXPECT_EQ((*record)["data"].get<std::string>().size(), c.size);
    } else {
      ASSERT_FALSE(record);
      EXPECT_EQ(record.error(),
                "Network Error: response body is larger than the limit of 1048576 bytes");
    }
  }
}

TEST_F(HttpModuleTest, MethodIsUpperCasedAndChecked) {
  const std::uint32_t id = client();
  auto echo = run(module_, id, request("get", url("/echo")));
  ASSERT_TRUE(echo) << echo.error();
  EXPECT_EQ((*echo)["data"]["method"], "GET");
  auto patch = run(module_, id, request("pAtCh", url("/echo")));
  ASSERT_TRUE(patch) << patch.error();
  EXPECT_EQ((*patch)["data"]["method"], "PATCH");

  // An empty method, one with a space and one with a line break cannot stand in a request line:
  // the space would split it and the break would end it early. They are refused with a text of
  // their own, not as network errors.
  for (const char* method : {"", "G ET", "GET\r\n"}) {
    auto refused = run(module_, id, request(method, url("/echo")));
    ASSERT_FALSE(refused) << method;
    EXPECT_EQ(refused.error(), "invalid HTTP method");
  }
}

TEST_F(HttpModuleTest, DefaultHeadersQueryAndPageHeaders) {
  const std::uint32_t id = client();
  ASSERT_TRUE(run(module_, id, request("GET", url("/set-cookie"))));  // kept by nobody
  auto options = request("GET", url("/echo?x=1"));
  // These pairs are added behind the query the URL already has, encoded as in a form: the space
  // becomes +, & becomes %26 and = becomes %3D, so "&=" cannot be mistaken for separators.
  options.query = {{"y", "a b"}, {"z", "&="}};
  auto echo = run(module_, id, options);
  ASSERT_TRUE(echo) << echo.error();
  const Json& seen = (*echo)["data"];
  EXPECT_EQ(seen["target"], "/echo?x=1&y=a+b&z=%26%3D");
  EXPECT_EQ((*echo)["url"], url("/echo?x=1&y=a+b&z=%26%3D"));
  EXPECT_EQ(received_header(seen, "Accept"), "*/*");
  EXPECT_FALSE(received_header(seen, "User-Agent"));
  EXPECT_FALSE(received_header(seen, "Accept-Encoding"));  // no automatic decompression
  // This is the client that was just sent a cookie by /set-cookie, so a cookie store would show up
  // here.
  EXPECT_FALSE(received_header(seen, "Cookie"));

  options = request("GET", url("/echo"));
  // Names are matched without regard to case. The page's `accept` replaces the default, and of
  // x-one and X-ONE the later value wins. An empty value must still be sent, though libcurl drops
  // a header given as a name and colon with nothing after it.
  options.headers = {
      {"accept", "application/json"}, {"X-Empty", ""}, {"x-one", "1"}, {"X-ONE", "2"}};
  echo = run(module_, id, options);
  ASSERT_TRUE(echo) << echo.error();
  EXPECT_EQ(received_header((*echo)["data"], "Accept"), "application/json");
  EXPECT_EQ(received_header((*echo)["data"], "X-Empty"), "");
  EXPECT_EQ(received_header((*echo)["data"], "X-One"), "2");
}

TEST_F(HttpModuleTest, InvalidHeadersAreRefused) {
  const std::uint32_t id = client();
  struct Case {
    std::string name, value;
  } cases[] = {{"bad name", "v"}, {"", "v"}, {"X-Ok", "a\r\nInjected: 1"}, {"X-Ok", "a\nb"}};
  for (const auto& c : cases) {
    auto options = request("GET", url("/echo"));
    options.headers = {{c.name, c.value}};
    auto refused = run(module_, id, options);
    ASSERT_FALSE(refused) << c.name;
    // The message repeats name and value exactly as given, line breaks included.
    EXPECT_EQ(refused.error(), "invalid header `" + c.name + "` `" + c.value + "`");
  }
}

TEST_F(HttpModuleTest, EveryBodyKindArrivesAsSent) {
  const std::uint32_t id = client();
  struct Case {
    const char* name;
    Body body;
    // What the server must receive, byte for byte. The bytes case gives its length explicitly,
    // since the leading zero would otherwise end the string. In the form case the file part is
    // sent as the JSON text of its bytes, [1,2,3], percent-encoded; its mime type and file name do
    // not appear.
    std::string wire;
    std::optional<std::string> content_type;
  } cases[] = {
      {"json", JsonBody{Json{{"b", 1}, {"a", Json::array({1, "x"})}}}, R"({"b":1,"a":[1,"x"]})",
       "application/json"},
      {"text", TextBody{"Привет, world"}, "Привет, world", std::nullopt},
      {"bytes", BytesBody{{0, 1, 255}}, std::string("\0\1\xFF", 3), std::nullopt},
      {"form",
       FormBody{{{"name", std::string("a b&c")},
                 {"file", FormFile{std::vector<std::uint8_t>{1, 2, 3}, "text/plain", "f.txt"}}}},
       "name=a+b%26c&file=%5B1%2C2%2C3%5D", "application/x-www-form-urlencoded"},
  };
  for (const char* method : {"POST", "PUT"}) {
    for (const auto& c : cases) {
      auto options = request(method, url("/echo"));
      options.body = c.body;
      auto echo = run(module_, id, options);
      ASSERT_TRUE(echo) << c.name << ": " << echo.error();
      const Json& seen = (*echo)["data"];
      EXPECT_EQ(seen["method"], method);
      EXPECT_EQ(received_body(seen), c.wire) << c.name;
      // Both sides are optionals, so the text and bytes rows, which expect nothing, check that no
      // Content-Type is added for them.
      EXPECT_EQ(received_header(seen, "Content-Type"), c.content_type) << c.name;
      EXPECT_FALSE(received_header(seen, "Expect")) << c.name;
    }
  }
  // A page's Content-Type wins over the body kind's.
  auto options = request("POST", url("/echo"));
  options.body = JsonBody{Json::array({1})};
  // Written in lower case on purpose: it has to replace the application/json of the body kind even
  // though the spelling differs.
  options.headers = {{"content-type", "text/x-custom"}};
  auto echo = run(module_, id, options);
  ASSERT_TRUE(echo) << echo.error();
  EXPECT_EQ(received_header((*echo)["data"], "Content-Type"), "text/x-custom");
  EXPECT_EQ(received_body((*echo)["data"]), "[1]");
}

TEST_F(HttpModuleTest, LargeBodyIsSentWithoutAskingToContinue) {
  auto options = request("POST", url("/count"));
  // libcurl by itself adds `Expect: 100-continue` to large uploads and then waits for the server's
  // go-ahead. 2 MiB is meant to be large enough to bring that out.
  options.body = TextBody{std::string(2 * 1024 * 1024, 'x')};
  auto count = run(module_, client(), options);
  ASSERT_TRUE(count) << count.error();
  EXPECT_EQ((*count)["data"]["length"], 2 * 1024 * 1024);
  // /count reports the header as null when it was not sent, and gives the length alone so that the
  // 2 MiB need not come back.
  EXPECT_EQ((*count)["data"]["expect"], nullptr);
}

TEST_F(HttpModuleTest, ScopeIsCheckedBeforeTheClient) {
  for (const char* outside : {"ftp://127.0.0.1/file", "file:///etc/passwd"}) {
    // No client exists in this test, so 12345 is unknown throughout. Getting the scope text here,
    // and the client text below for a URL in scope, shows which check comes first.
    auto refused = run(module_, 12345, request("GET", outside));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::string("url not allowed on the configured scope: ") + outside);
  }
  auto unknown = run(module_, 12345, request("GET", url("/json")));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "http client dropped or not initialized");
}

TEST_F(HttpModuleTest, DroppedClientIsGoneButItsRequestsFinish) {
  const std::uint32_t id = client();
  const std::uint32_t other = client();
  // The server keeps this request open until /release is called with the same key, so it is
  // certain to be under way when the client is dropped.
  auto held = send(module_, id, request("GET", url("/hold?key=drop"), ResponseType::kText));
  module_.drop_client(id);
  module_.drop_client(id);  // unknown now: not an error
  auto refused = run(module_, id, request("GET", url("/json")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "http client dropped or not initialized");

  // The release has to go through another client, since the first identifier no longer works. The
  // held request finishes all the same: dropping removes the identifier, not the work in progress.
  ASSERT_TRUE(run(module_, other, request("GET", url("/release?key=drop"), ResponseType::kText)));
  auto record = wait_for(held);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["data"], "held");
}

TEST_F(HttpModuleTest, ASlowRequestHoldsUpNeitherTheCallerNorOtherRequests) {
  const std::uint32_t id = client();
  // The key differs from those of the other tests because they share one server, and a common key
  // could release the wrong request.
  auto held = send(module_, id, request("GET", url("/hold?key=slow"), ResponseType::kText));
  // request() has returned and the held request is still open, yet another
  // request on the same client runs to its end (and releases the first).
  auto release = run(module_, id, request("GET", url("/release?key=slow"), ResponseType::kText));
  ASSERT_TRUE(release) << release.error();
  auto record = wait_for(held);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["data"], "held");
}

TEST_F(HttpModuleTest, EachClientReusesItsOwnConnections) {
  const std::uint32_t first = client();
  const std::uint32_t second = client();
  // peerPort is the port the connection comes from, as the server sees it. The same port twice
  // means the connection was reused; run() waits for each answer, so the connection is idle again
  // before the next request.
  auto port = [&](std::uint32_t id) {
    auto echo = run(module_, id, request("GET", url("/echo")));
    EXPECT_TRUE(echo) << echo.error();
    return echo ? (*echo)["data"]["peerPort"].get<int>() : -1;
  };
  const int a1 = port(first);
  const int a2 = port(first);
  const int b1 = port(second);
  EXPECT_EQ(a1, a2);
  EXPECT_NE(a1, b1);
}

TEST_F(HttpModuleTest, FormFilePathsAreRefusedOutsideTheFileScope) {
  HttpModuleSettings with_files = settings();
  with_files.fs_scope = {"/tmp/*"};
  HttpModule scoped{with_files};
  auto id = scoped.create_client({});
  ASSERT_TRUE(id);
  for (HttpModule* module : {&module_, &scoped}) {
    // Identifiers belong to the module that handed them out, so each module needs its own client.
    const std::uint32_t client_id = module == &module_ ? client() : *id;
    for (const char* path : {"/tmp/../etc/passwd", "..\\secret", "/etc/passwd"}) {
      auto options = request("POST", url("/echo"));
      options.body = FormBody{{{"file", FormFile{FilePath{path}, std::nullopt, std::nullopt}}}};
      auto refused = run(*module, client_id, options);
      ASSERT_FALSE(refused) << path;
      EXPECT_EQ(refused.error(), std::string("path not allowed on the configured scope: ") + path);
    }
  }
}

TEST_F(HttpModuleTest, UpperCaseHttpProxyIsHonoured) {
  // The proxy is the test server itself, so nothing leaves the machine.
  const std::string proxy = url("");
  HttpModuleSettings with_proxy = settings();
  // libcurl reads only the lower-case http_proxy, so the upper-case name has to be handled by the
  // module. The lookup is passed in as a function, which spares the test from changing the process
  // environment.
  with_proxy.environment = [proxy](const char* name) -> std::optional<std::string> {
    if (std::string(name) == "HTTP_PROXY") return proxy;
    return std::nullopt;
  };
  HttpModule proxied{with_proxy};
  auto id = proxied.create_client({});
  ASSERT_TRUE(id);
  // Names under .invalid never resolve, so an answer can only have come by way of the proxy. The
  // echoed value is the full URL because that is what a client sends to a proxy.
  auto record = run(proxied, *id, request("GET", "http://tivalona.invalid/resource"));
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["data"]["proxied"], "http://tivalona.invalid/resource");
}

TEST_F(HttpModuleTest, PinnedConnectionsGoOnlyToTheirAddressWhateverTheProxy) {
  // A proxy in the environment, as libcurl reads it itself: a refused port.
  struct ScopedProxy {
    // This changes the environment of the whole process. The destructor undoes it even when an
    // ASSERT leaves the test early, so later tests do not inherit the dead proxy.
    ScopedProxy() { ::setenv("http_proxy", "http://127.0.0.1:1", 1); }
    ~ScopedProxy() { ::unsetenv("http_proxy"); }
  } proxy;
  HttpModuleSettings pinned = settings();
  pinned.client.connect_to = "127.0.0.1:" + std::to_string(server_->port());
  pinned.environment = [](const char* name) -> std::optional<std::string> {
    // The same dead proxy is offered through the module's own lookup, so both ways of picking one
    // up are covered: following either would fail the request.
    if (std::string(name) == "HTTP_PROXY") return "http://127.0.0.1:1";
    return std::nullopt;
  };
  HttpModule module{pinned};
  auto id = module.create_client({});
  ASSERT_TRUE(id) << id.error();
  // Asked of another host and port, answered by the server directly.
  auto record = run(module, *id, request("GET", "http://tivalona.invalid:8080/echo?x=1"));
  ASSERT_TRUE(record) << record.error();
  // Only the connection is redirected to the pinned address. The record's URL and the Host header
  // keep the name and port that were asked for, and the target is a bare path, not the full URL a
  // proxy would get.
  EXPECT_EQ((*record)["url"], "http://tivalona.invalid:8080/echo?x=1");
  EXPECT_EQ((*record)["data"]["target"], "/echo?x=1");
  EXPECT_EQ(received_header((*record)["data"], "Host"), "tivalona.invalid:8080");
}

TEST_F(HttpModuleTest, HandleRunsTheCommandsPagesSend) {
  // Does what send() and wait_for() do together, but starts from the raw message, so decoding and
  // running are tested as one.
  const auto handle = [&](const Json& message) {
    auto promise = std::make_shared<std::promise<support::Result<Json>>>();
    auto answer = promise->get_future();
    module_.handle(message, [promise](support::Result<Json> result) {
      promise->set_value(std::move(result));
    });
    return wait_for(answer);
  };
  auto id = handle({{"cmd", "createClient"}, {"options", {{"maxRedirections", 0}}}});
  ASSERT_TRUE(id) << id.error();
  // The page hands this number back as `client` in its later commands.
  ASSERT_TRUE(id->is_number_unsigned());

  const Json request = {{"cmd", "httpRequest"},
                        {"client", *id},
                        {"options",
                         {{"method", "post"},
                          {"url", url("/echo")},
                          {"query", {{"q", "1"}}},
                          {"body", {{"type", "Json"}, {"payload", {{"a", 1}}}}},
                          {"timeout", {{"secs", 5}, {"nanos", 0}}}}}};
  auto record = handle(request);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["data"]["method"], "POST");
  EXPECT_EQ((*record)["data"]["target"], "/echo?q=1");
  EXPECT_EQ(received_body((*record)["data"]), R"({"a":1})");

  auto moved =
      handle({{"cmd", "httpRequest"},
              {"client", *id},
              {"options", {{"method", "GET"}, {"url", url("/moved")}, {"responseType", 2}}}});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ((*moved)["status"], 301);  // the client's own options hold

  auto dropped = handle({{"cmd", "dropClient"}, {"client", *id}});
  ASSERT_TRUE(dropped) << dropped.error();
  // Success with nothing to report is a JSON null inside a result that holds a value, which is why
  // the ASSERT before it passes.
  EXPECT_EQ(*dropped, nullptr);
  auto gone = handle(request);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "http client dropped or not initialized");

  // Decoding errors reach the page through the same callback. The options are decoded before the
  // client is looked up, so it does not matter whether client 1 exists.
  auto bad = handle({{"cmd", "httpRequest"},
                     {"client", 1},
                     {"options", {{"method", "GET"}, {"url", url("/")}, {"responseType", 7}}}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid value: 7, expected one of: 1, 2, 3");
}

// The module as the bridge uses it: commands run on several pool threads at
// once, completions and redirects on the transfer thread, clients are dropped
// while their requests are under way, and the module goes while some are
// still held by the server. Every request is answered exactly once.
TEST_F(HttpModuleTest, ManyThreadsRequestAndDropWhileTransfersRunAndTheModuleGoes) {
  constexpr int kThreads = 4;
  // Callbacks keep a reference to their Call, so each sits behind a unique_ptr at a fixed address.
  // `calls` is declared before `module` and so destroyed after it: even if an ASSERT returns
  // early, the module's last answers find their Call alive.
  struct Call {
    std::string path;  // empty: sent after the client was dropped
    std::atomic<int> answers{0};
    std::promise<support::Result<Json>> answer;
  };
  const std::vector<std::string> paths = {"/json", "/redirect/3", "/echo", "/hold?key=gone-"};
  std::vector<std::vector<std::unique_ptr<Call>>> calls(kThreads);
  auto module = std::make_unique<HttpModule>(settings());
  const auto start = [&](std::uint32_t id, Call& call, const std::string& path) {
    call.path = path;
    module->request(id, request("GET", url(path), ResponseType::kText),
                    [&call](support::Result<Json> result) {
                      // fetch_add returns the count before the addition, so only the first answer
                      // sets the promise. A second one is merely counted and reported at the end
                      // of the test, where set_value would have thrown on the module's thread.
                      if (call.answers.fetch_add(1) == 0) call.answer.set_value(std::move(result));
                    });
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // One Call more than there are paths, five for four, the last being for the request sent after
    // the drop. They are made before the thread starts, so no row grows while a thread is using
    // it.
    for (std::size_t i = 0; i <= paths.size(); ++i) calls[t].push_back(std::make_unique<Call>());
    threads.emplace_back([&, t] {
      auto id = module->create_client({});
      ASSERT_TRUE(id) << id.error();
      for (std::size_t i = 0; i < paths.size(); ++i) {
        const bool held = paths[i].rfind("/hold", 0) == 0;
        // The thread's number completes the key of the held request, /hold?key=gone-0 for the
        // first, so that each can be released separately at the end.
        start(*id, *calls[t][i], held ? paths[i] + std::to_string(t) : paths[i]);
      }
      // Requests started above may still be running; they must finish normally, and only the one
      // that follows is refused.
      module->drop_client(*id);
      start(*id, *calls[t].back(), "");
    });
  }
  // The threads write `path` as a plain string, so they must be joined before it is read below.
  for (auto& thread : threads) thread.join();

  // Everything but the held requests ends on its own.
  for (int t = 0; t < kThreads; ++t) {
    for (auto& call : calls[t]) {
      if (call->path.rfind("/hold", 0) == 0) continue;
      auto future = call->answer.get_future();
      auto result = wait_for(future);
      if (call->path.empty()) {
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "http client dropped or not initialized");
      } else {
        ASSERT_TRUE(result) << call->path << ": " << result.error();
        EXPECT_EQ((*result)["status"], 200) << call->path;
      }
    }
  }
  // The module goes with the held requests under way: they fail, once.
  module.reset();
  for (int t = 0; t < kThreads; ++t) {
    for (auto& call : calls[t]) {
      if (call->path.rfind("/hold", 0) != 0) continue;
      auto future = call->answer.get_future();
      // Nothing is waited for: by the time the destructor has returned, the requests it cut off
      // must already have been answered.
      ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready) << call->path;
      auto result = future.get();
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "Network Error: the HTTP client was shut down");
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    // Counted only now that the module is gone, when no late second answer can arrive any more.
    for (auto& call : calls[t]) EXPECT_EQ(call->answers.load(), 1) << call->path;
  }
  // Frees the server's handlers of the abandoned requests.
  const std::uint32_t id = client();
  // Goes through the fixture's module_, as the one under test no longer exists. The keys repeat
  // the numbering the threads used.
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_TRUE(
        run(module_, id,
            request("GET", url("/release?key=gone-" + std::to_string(t)), ResponseType::kText)));
  }
}

TEST(HttpModuleTls, TrustsTheTestCertificateOnlyWhereToldTo) {
  auto certificate = TestCertificate::generate();
  ASSERT_TRUE(certificate) << "openssl could not make a certificate";
  auto server = HttpTestServer::start(&*certificate);
  ASSERT_NE(server, nullptr);

  HttpModuleSettings trusting_settings = settings();
  // The certificate was made for this test, so no system store knows it. Naming it as the CA file
  // affects this one module only, which is why the test needs two modules.
  trusting_settings.client.ca_file = certificate->cert_file();
  HttpModule trusting{trusting_settings};
  auto id = trusting.create_client({});
  ASSERT_TRUE(id);
  auto record = run(trusting, *id, request("GET", server->url("/json")));
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ((*record)["data"], Json({{"a", 1}}));

  HttpModule system_roots{settings()};
  auto plain = system_roots.create_client({});
  ASSERT_TRUE(plain);
  // The same server and path as before, so the missing CA file is the only difference. Just the
  // prefix is compared, since the rest is the TLS library's wording.
  auto refused = run(system_roots, *plain, request("GET", server->url("/json")));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().rfind("Network Error: ", 0), 0u) << refused.error();
}

}  // namespace
}  // namespace shell::modules
