/*
 * Runs the Http module's commands from test windows against a local test server. createClient
 * answers with a number, and httpRequest and dropClient name the client by it, so a test that
 * expects a response creates one first. Clients belong to the bridge and not to a window, which
 * lets two pages share one. The server is started once for the suite, and answers are looked up by
 * window and callback number.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/bridge_fixture.hpp"
#include "tests/support/http_test_server.hpp"

namespace shell::testing {
namespace {

using support::Json;

class HttpBridgeModuleTest : public BridgeFixture {
 protected:
  // release() leaves the server in a raw static pointer, so TearDownTestSuite has to delete it.
  // The pointer is null if the start failed.
  static void SetUpTestSuite() { server_ = HttpTestServer::start().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so the bodies can use server_
  // without a check.
  void SetUp() override { ASSERT_NE(server_, nullptr) << "the test server did not start"; }

  // The response type decides the form of data in the answer: with 2 the tests get a string such
  // as "held", with 3 an array of byte values.
  static std::string request(std::uint32_t client, const std::string& url, int response_type = 2) {
    Json message = {
        {"cmd", "httpRequest"},
        {"client", client},
        {"options", {{"method", "GET"}, {"url", url}, {"responseType", response_type}}}};
    return message.dump();
  }

  std::uint32_t create_client(runtime::WindowId window, std::uint32_t callback) {
    call_module(window, "Http", R"({"cmd":"createClient"})", callback);
    auto id = resolved(window, callback);
    // ASSERT cannot be used in a function that returns a value. After a failed check the caller
    // gets 0 and goes on, with the test already marked as failed.
    EXPECT_TRUE(id && id->is_number_unsigned());
    return id ? id->get<std::uint32_t>() : 0;
  }

  static HttpTestServer* server_;
};

HttpTestServer* HttpBridgeModuleTest::server_ = nullptr;

TEST_F(HttpBridgeModuleTest, ClientsAreSharedByWindowsUntilDropped) {
  auto main = open("main", "https://player.example/webplayer/");
  auto loader = open("loader");
  const std::uint32_t client = create_client(main, 10);

  // A client made by one page serves another.
  call_module(loader, "Http", request(client, server_->url("/text")), 20);
  auto record = resolved(loader, 20);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["status"], 200);
  EXPECT_EQ((*record)["url"], server_->url("/text"));

  // The client was made by main and is dropped by loader; main's next request with the same number
  // must then fail.
  call_module(loader, "Http", Json({{"cmd", "dropClient"}, {"client", client}}).dump(), 30);
  EXPECT_EQ(resolved(loader, 30), Json(nullptr));
  call_module(main, "Http", request(client, server_->url("/text")), 40);
  EXPECT_EQ(rejected(main, 40), "http client dropped or not initialized");
}

TEST_F(HttpBridgeModuleTest, BinaryBodiesReachThePageAsByteValues) {
  auto main = open("main", "https://player.example/webplayer/");
  const std::uint32_t client = create_client(main, 10);
  call_module(main, "Http", request(client, server_->url("/bytes"), 3), 20);
  auto record = resolved(main, 20);
  ASSERT_TRUE(record);
  // 255 cannot occur in UTF-8 and 0 would end a C string, so this body arrives whole only if it is
  // never handled as text.
  EXPECT_EQ((*record)["data"], Json::array({255, 0}));
}

TEST_F(HttpBridgeModuleTest, MalformedCommandsAndTheScopeAreAnsweredWithTheirTexts) {
  auto main = open("main", "https://player.example/webplayer/");
  // This test creates no client, so the numbers 7 and 1 name none. Getting the timeout's text for
  // client 1 shows that the options are read before the client is looked up, too.
  expect_refusals(
      main, "Http",
      {
          // The scope is checked before the client is looked up.
          {request(7, "ftp://127.0.0.1/file"),
           "url not allowed on the configured scope: ftp://127.0.0.1/file"},
          {request(7, "file:///etc/passwd"),
           "url not allowed on the configured scope: file:///etc/passwd"},
          {R"({"cmd":"fetch"})",
           "unknown variant `fetch`, expected one of `createClient`, `dropClient`, `httpRequest`"},
          {R"({"cmd":"httpRequest","client":1,"options":{"method":"GET","url":"http://a/","timeout":"5"}})",
           "data did not match any variant of untagged enum TimeoutDuration"},
      });
}

TEST_F(HttpBridgeModuleTest, RequestsInFlightLeaveOtherCallsToBeAnswered) {
  auto main = open("main", "https://player.example/webplayer/");
  const std::uint32_t client = create_client(main, 10);
  // More held requests than the bridge has pool threads.
  for (std::uint32_t callback : {100u, 102u, 104u, 106u}) {
    // These requests stay open until /release is asked for with the same key, so four of them are
    // pending during the calls that follow.
    call_module(main, "Http", request(client, server_->url("/hold?key=bridge")), callback);
  }
  // This call goes to another module and needs no server, so its answer shows that the pending
  // requests do not use up the pool.
  call_module(main, "Notification", R"({"cmd":"isNotificationPermissionGranted"})", 20);
  EXPECT_EQ(resolved(main, 20), Json(false));
  EXPECT_FALSE(answer(main, 100)) << "a held request was answered before its release";

  // The release uses the same client as the held requests, so a client must be able to run several
  // requests at once; otherwise this one would wait behind them for good.
  call_module(main, "Http", request(client, server_->url("/release?key=bridge")), 30);
  ASSERT_TRUE(resolved(main, 30));
  // One release lets go of all four, and each answer must still arrive under its own callback.
  for (std::uint32_t callback : {100u, 102u, 104u, 106u}) {
    auto record = resolved(main, callback);
    ASSERT_TRUE(record) << callback;
    EXPECT_EQ((*record)["data"], "held");
  }
}

}  // namespace
}  // namespace shell::testing
