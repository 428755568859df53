// What a page receives for a response body that the server controls: the
// answer's text, written straight from the record, for bodies of every type.

#include "shell/modules/http_response.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "shell/bridge/reply_script.hpp"
#include "shell/support/json_writer.hpp"
#include "tests/support/document_answer.hpp"

namespace shell::modules {
namespace {

using support::Json;

ReceivedResponse response_with(std::string body, std::string content_type = "text/plain") {
  ReceivedResponse response;
  response.url = "http://127.0.0.1:9/body";
  response.status = 200;
  response.headers = {
      {"content-type", std::move(content_type)}, {"x-dup", "one"}, {"x-dup", "two"}};
  response.body = std::move(body);
  return response;
}

// The answer as the HTTP module's bridge side gives it: the record through
// the success callback (10), a failure's text through the error callback (11).
std::string answer(ReceivedResponse response, ResponseType type) {
  auto record = response_record(std::move(response), type);
  return record ? bridge::reply_script(10, *record)
                : bridge::reply_script(11, Json(record.error()));
}

std::string random_bytes(std::size_t count) {
  std::mt19937 generator(23);
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes.push_back(static_cast<char>(generator()));
  return bytes;
}

TEST(HttpAnswer, TooDeepJsonIsAnsweredAsABodyThatIsNotJson) {
  // 600 KB of valid JSON; walked recursively it once ended the client.
  const std::string deep = std::string(300000, '[') + std::string(300000, ']');
  EXPECT_EQ(answer(response_with(deep), ResponseType::kJson),
            "void (window['_11'] ? window['_11'](\"Network Error: error decoding response body: "
            "recursion limit exceeded at line 1 column 129\") : console.warn('[BRIDGE] Couldn\\'t "
            "find callback id 11 in window. This happens when the page is reloaded while the "
            "shell is still running an asynchronous operation.'))");
  // The same as bodies that are not JSON; a number too large for a double
  // once escaped as an exception and ended the client.
  const struct {
    const char* body;
    const char* error;
  } not_json[] = {
      {"[1,",
       "parse error at line 1, column 4: syntax error while parsing value - unexpected end "
       "of input; expected '[', '{', or a literal"},
      {"[1e400]", "number overflow parsing '1e400'"},
  };
  for (const auto& c : not_json) {
    EXPECT_EQ(
        answer(response_with(c.body), ResponseType::kJson),
        bridge::reply_script(
            11, Json(std::string("Network Error: error decoding response body: ") + c.error)));
  }

  // At the bound the body is the data; as text or bytes any depth is.
  const std::string at_bound = std::string(128, '[') + std::string(128, ']');
  auto record = response_record(response_with(at_bound), ResponseType::kJson);
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(*support::to_json_text((*record)["data"]), at_bound);
  for (const ResponseType type : {ResponseType::kText, ResponseType::kBinary}) {
    EXPECT_EQ(answer(response_with(deep), type).rfind("void (window['_10']", 0), 0u);
  }
}

TEST(HttpAnswer, IsWrittenByteForByteAsTheWholeDocumentWas) {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte.push_back(static_cast<char>(i));
  std::string large_json = "{\"__proto__\":{\"x\":1},\"list\":[";
  for (int i = 0; i < 600; ++i) large_json += "\"it's a \\\\ \\\"quoted\\\" ☃\\u0001\",-0,1.5e300,";
  large_json += "18446744073709551615]}";
  struct Case {
    const char* name;
    std::string body;
    ResponseType type;
    std::size_t max_parsed_length = bridge::kMaxParsedArgumentLength;
  } cases[] = {
      {"empty bytes", "", ResponseType::kBinary},
      {"two bytes", std::string("\xff\x00", 2), ResponseType::kBinary},
      {"every byte", every_byte, ResponseType::kBinary},
      // "[0,0,...]" of 5119 and 5120 zeros: 10239 and 10241 characters.
      {"zeros below the JSON.parse form", std::string(5119, '\0'), ResponseType::kBinary},
      {"zeros in the JSON.parse form", std::string(5120, '\0'), ResponseType::kBinary},
      {"random bytes", random_bytes(70000), ResponseType::kBinary},
      {"random bytes, form too long", random_bytes(70000), ResponseType::kBinary, 200000},
      {"small json", "{\"a\":1}", ResponseType::kJson},
      {"json with a prototype key", R"({"__proto__":{"x":1},"y":"it's"})", ResponseType::kJson},
      {"json numbers", "[1.0,1e2,-0,0.1,-9223372036854775808,1E-400]", ResponseType::kJson},
      {"large json", large_json, ResponseType::kJson},
      {"large json, form too long", large_json, ResponseType::kJson, 20000},
      {"text", "it's a \\ \"quoted\" ☃ \x01", ResponseType::kText},
      {"text that is a prototype key", "__proto__", ResponseType::kText},
      {"long text", std::string(20000, '\''), ResponseType::kText},
      {"text that is not utf-8", "caf\xe9 \xff", ResponseType::kText},
  };
  for (const Case& c : cases) {
    const std::string before = testing::document_reply_script(
        10, testing::document_record(response_with(c.body), c.type), c.max_parsed_length);
    auto record = response_record(response_with(c.body), c.type);
    ASSERT_TRUE(record) << c.name << ": " << record.error();
    EXPECT_EQ(bridge::reply_script(10, *record, c.max_parsed_length), before) << c.name;
  }
}

}  // namespace
}  // namespace shell::modules
