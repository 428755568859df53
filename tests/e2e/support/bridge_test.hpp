#pragma once

// A test with a bridge session of its own over a stand-in player service on
// loopback, and a data folder shared by the test suite.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "tests/e2e/support/bridge_session.hpp"
#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/process.hpp"

namespace shell::e2e {

class BridgeSessionTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_home_ = new TempDir();
    setenv("XDG_DATA_HOME", data_home_->path().c_str(), 1);
  }
  static void TearDownTestSuite() { delete data_home_; }

  void SetUp() override {
    player_ = "http://localhost:" + std::to_string(server_.port());
    auto session = BridgeSession::start({player_, "localhost"});
    ASSERT_TRUE(session) << session.error();
    session_ = std::move(*session);
  }
  void TearDown() override { session_.reset(); }

  inline static TempDir* data_home_ = nullptr;
  HttpServer server_;
  std::string player_;
  std::unique_ptr<BridgeSession> session_;
};

}  // namespace shell::e2e
