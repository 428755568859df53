// The web view profile lives in the user's data folder under the application
// identifier: created on the first start, reused by the next one.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/process.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;

// Runs the driver as a separate process on one address, with `data_home` as its XDG_DATA_HOME, and
// waits up to 90 seconds. Returns its exit status, or -1 when the wait yields none; `output` must
// not be null.
int run_driver(const std::string& address, const std::string& data_home, std::string* output) {
  TempDir logs;
  ProcessOptions options;
  options.environment["XDG_DATA_HOME"] = data_home;
  options.output_file = logs.path() + "/output";
  ChildProcess driver({TIVALONA_HOST_DRIVER, address}, options);
  const std::optional<int> status = driver.wait(90s);
  *output = driver.output();
  return status.value_or(-1);
}

TEST(DataFolderTest, CreatedOnFirstStartAndKeepsCookiesForTheNext) {
  HttpServer service;
  service.route("/set", [](const HttpRequest&) {
    HttpResponse response =
        HttpResponse::html("<!doctype html><script>window.ipc.postMessage('done')</script>");
    // Max-Age makes this a persistent cookie; a session cookie would not have to outlive the first
    // process.
    response.headers.emplace_back("Set-Cookie", "player=remembered; Max-Age=86400; Path=/");
    return response;
  });
  service.page("/read",
               "<!doctype html><script>window.ipc.postMessage('cookie ' + document.cookie);"
               "window.ipc.postMessage('done')</script>");

  TempDir data_home;
  // The "nested" level does not exist either, so the first start has to create the parent along
  // with the folder.
  const std::filesystem::path folder =
      std::filesystem::path(data_home.path()) / "nested" / "ru.tivalona.player";
  const std::string home = (std::filesystem::path(data_home.path()) / "nested").string();
  ASSERT_FALSE(std::filesystem::exists(folder));

  std::string output;
  ASSERT_EQ(run_driver(service.origin() + "/set", home, &output), 0) << output;
  EXPECT_TRUE(std::filesystem::is_directory(folder));

  // A new process with the same data home: only what the first one left on disk can bring the
  // cookie back.
  ASSERT_EQ(run_driver(service.origin() + "/read", home, &output), 0) << output;
  EXPECT_NE(output.find("message loader: cookie player=remembered"), std::string::npos) << output;
  // The cookie is checked twice, as the page's script sees it and as the server receives it in the
  // request.
  auto read = service.wait_for("/read", 1s);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->header("Cookie").value_or(""), "player=remembered");
}

TEST(DataFolderTest, AFolderThatCannotBeCreatedFailsTheWindowWithTheSystemsText) {
  TempDir data_home;
  // A regular file stands where the data home should be, so no folder can be made beneath it. The
  // inner block closes the stream, so the file is written before the driver starts.
  const std::string blocker = data_home.path() + "/file";
  { std::ofstream(blocker) << "not a folder"; }
  std::string output;
  EXPECT_EQ(run_driver("about:blank", blocker, &output), 101);
  EXPECT_NE(
      output.find("error while running application: failed to create webview: Not a directory"),
      std::string::npos)
      << output;
}

}  // namespace
}  // namespace shell::e2e
