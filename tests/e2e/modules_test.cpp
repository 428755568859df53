// The clipboard and shell modules in the real engine: a page on a stand-in
// service calls them through its bridge object, and the test looks at the
// system clipboard and at the programs started from outside.

#include <glib.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "shell/bridge/bridge.hpp"
#include "shell/host/gtk/gtk_host.hpp"
#include "src/builtin_config.hpp"
#include "src/builtin_modules.hpp"
#include "src/native_commands.hpp"
#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/main_loop.hpp"
#include "tests/e2e/support/process.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A page's script runs with `report(text)`, which posts the text to the
// stand-in service's /report.
std::string page_with(const std::string& script) {
  return "<!doctype html><meta charset='utf-8'><script>"
         "const report = (text) => fetch('/report', {method: 'POST', body: String(text)});"
         "const failed = (e) => report('rejected: ' + e);" +
         script + "</script>";
}

// The shell as the client runs it (configuration, bridge, built-in modules),
// with its player window `main` on a page of the stand-in service.
class ModulesInEngineTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_home_ = new TempDir();
    g_setenv("XDG_DATA_HOME", data_home_->path().c_str(), TRUE);
  }
  static void TearDownTestSuite() { delete data_home_; }

  void SetUp() override {
    // A domain, not an address: remote access is granted to domains only.
    origin_ = "http://localhost:" + std::to_string(server_.port());
    config_ = app::build_shell_config({origin_, "localhost"}, {});
    auto host = host::gtk::create_gtk_host(
        {config_.identifier, config_.package.product_name, {}, TIVALONA_PAGE_EXTENSION_DIR});
    ASSERT_TRUE(host) << host.error();
    host_ = std::move(*host);
    app_ = std::make_unique<runtime::Application>(config_, *host_, "e2e-invoke-key-012345");
    auto bridge = bridge::Bridge::create(*app_);
    ASSERT_TRUE(bridge) << bridge.error();
    bridge_ = std::move(*bridge);
    native_ = std::make_unique<app::NativeCommandTable>(*app_);
    bridge_->set_native_commands(*native_);
    app::add_builtin_modules(*bridge_);
    server_.route("/report", [](const HttpRequest&) { return HttpResponse::html(""); });
  }
  void TearDown() override {
    for (const auto& window : app_->windows()) host_->destroy_window(window.id);
    run_until([&] { return app_->windows().empty(); }, 5s);
    bridge_.reset();
    native_.reset();
    app_.reset();
    host_.reset();
  }

  runtime::WindowId open_player(const std::string& script) {
    server_.page("/webplayer/", page_with(script));
    runtime::WindowOptions options;
    options.label = "main";
    options.url = origin_ + "/webplayer/";
    auto id = bridge_->create_window(options);
    EXPECT_TRUE(id) << id.error();
    return id ? *id : 0;
  }

  // The reports the page has sent so far.
  std::vector<std::string> reports() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) {
      if (request.path == "/report") out.push_back(request.body);
    }
    return out;
  }
  bool wait_reports(std::size_t count) {
    return run_until([&] { return reports().size() >= count; });
  }

  // The system clipboard as another program sees it; the loop runs so that
  // the shell can hand over what it owns.
  std::optional<std::string> clipboard_from_outside() {
    TempDir out;
    ProcessOptions options;
    options.output_file = out.path() + "/clipboard";
    ChildProcess xclip({"xclip", "-o", "-selection", "clipboard"}, options);
    if (!run_until([&] { return !xclip.running(); }, 10s)) return std::nullopt;
    return xclip.output();
  }

  static TempDir* data_home_;
  HttpServer server_;
  std::string origin_;
  runtime::ShellConfig config_;
  std::unique_ptr<runtime::Host> host_;
  std::unique_ptr<runtime::Application> app_;
  std::unique_ptr<bridge::Bridge> bridge_;
  std::unique_ptr<app::NativeCommandTable> native_;
};
TempDir* ModulesInEngineTest::data_home_ = nullptr;

TEST_F(ModulesInEngineTest, ClipboardTextGoesThroughTheSystemClipboard) {
  const std::string text = "Тивалона ♪ \"clip\" 42";
  const runtime::WindowId main = open_player(
      "const clipboard = window.__BRIDGE__.clipboard;"
      "clipboard.readText().then((t) => report('read before: ' + JSON.stringify(t)), failed)"
      ".then(() => clipboard.writeText('" +
      text +
      "'))"
      ".then((answer) => report('written: ' + JSON.stringify(answer)), failed)"
      ".then(() => clipboard.readText())"
      ".then((t) => report('read: ' + t), failed);");
  ASSERT_TRUE(wait_reports(3)) << testing::PrintToString(reports());
  const auto seen = reports();
  // A fresh display's clipboard holds nothing: refused, never null.
  EXPECT_EQ(seen[0],
            "rejected: ClipboardError: The clipboard contents were not available in the "
            "requested format or the clipboard is empty.");
  EXPECT_EQ(seen[1], "written: null");
  EXPECT_EQ(seen[2], "read: " + text);
  EXPECT_EQ(clipboard_from_outside(), text);

  // The player page's own clipboard functions, after the loader's hand-over,
  // reach the system clipboard too.
  ASSERT_TRUE(host_->evaluate_script(
      main,
      "navigator.clipboard.writeText = window.__BRIDGE__.clipboard.writeText;"
      "navigator.clipboard.readText = window.__BRIDGE__.clipboard.readText;"
      "navigator.clipboard.writeText('handed over').then(() => navigator.clipboard.readText())"
      ".then((t) => report('navigator: ' + t), failed);"));
  ASSERT_TRUE(wait_reports(4)) << testing::PrintToString(reports());
  EXPECT_EQ(reports()[3], "navigator: handed over");
  EXPECT_EQ(clipboard_from_outside(), "handed over");
}

TEST_F(ModulesInEngineTest, PageFetchParsesJsonItselfAndKeepsErrorBodiesAsText) {
  const auto plain = [](int status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.content_type = "text/plain; charset=utf-8";
    response.body = std::move(body);
    return response;
  };
  server_.route("/api/empty", [&](const HttpRequest&) { return plain(200, ""); });
  server_.route("/api/missing", [&](const HttpRequest&) { return plain(404, "нет такой"); });
  server_.route("/api/broken", [&](const HttpRequest&) { return plain(200, "{broken"); });
  server_.route("/api/json", [&](const HttpRequest&) { return plain(200, R"({"a":[1,"б"]})"); });
  open_player(
      "const http = window.__BRIDGE__.http;"
      "const show = (r) => report(r.status + ' ' + r.ok + ' ' + JSON.stringify(r.data));"
      "const at = (path) => location.origin + path;"
      "const options = {};"
      "http.fetch(at('/api/empty'), options).then(show, failed)"
      ".then(() => http.fetch(at('/api/missing'), options)).then(show, failed)"
      ".then(() => http.fetch(at('/api/broken'), options)).then(show, failed)"
      // The same options object again: it must still ask for JSON.
      ".then(() => http.fetch(at('/api/json'), options)).then(show, failed)"
      ".then(() => report('options: ' + JSON.stringify(options)));");
  ASSERT_TRUE(wait_reports(5)) << testing::PrintToString(reports());
  const auto seen = reports();
  EXPECT_EQ(seen[0], "200 true {}");
  EXPECT_EQ(seen[1], "404 false \"нет такой\"");
  const std::string prefix = "rejected: Error: Failed to parse response `{broken` as JSON: ";
  const std::string suffix =
      ";\n              try setting the `responseType` option to `ResponseType.Text` or "
      "`ResponseType.Binary` if the API does not return a JSON response.";
  EXPECT_EQ(seen[2].rfind(prefix, 0), 0u) << seen[2];
  ASSERT_GE(seen[2].size(), prefix.size() + suffix.size());
  EXPECT_EQ(seen[2].substr(seen[2].size() - suffix.size()), suffix) << seen[2];
  EXPECT_EQ(seen[3], R"(200 true {"a":[1,"б"]})");
  EXPECT_EQ(seen[4], "options: {}");
}

TEST_F(ModulesInEngineTest, AnAddressReachesTheChosenProgramAsExactlyOneArgument) {
  // A stand-in named like a browser of the table, first on the search path,
  // so that no real browser can start.
  TempDir bin;
  const std::string program = bin.path() + "/firefox";
  {
    std::ofstream script(program);
    script << "#!/bin/sh\n"
              "printf '%s' \"$#\" > '"
           << bin.path() << "/argc.tmp'\n"
           << "printf '%s' \"$1\" > '" << bin.path() << "/arg1'\n"
           << "mv '" << bin.path() << "/argc.tmp' '" << bin.path() << "/argc'\n";
  }
  chmod(program.c_str(), 0755);
  const std::string old_path = g_getenv("PATH") ? g_getenv("PATH") : "";
  g_setenv("PATH", (bin.path() + ":" + old_path).c_str(), TRUE);

  const std::string marker = bin.path() + "/injected";
  const std::string address = "https://ab.example/$(touch " + marker + ");a|b&&touch " + marker +
                              " `touch " + marker + "` 'q' \"r\" > x";
  support::Json address_json = address;
  open_player(
      "window.__BRIDGE__.shell.open(" + address_json.dump() +
      ", 'Firefox').then((answer) => report('opened: ' + JSON.stringify(answer)), failed);");
  ASSERT_TRUE(wait_reports(1)) << testing::PrintToString(reports());
  EXPECT_EQ(reports()[0], "opened: null");

  const std::string argc_file = bin.path() + "/argc";
  ASSERT_TRUE(eventually([&] { return g_file_test(argc_file.c_str(), G_FILE_TEST_EXISTS); }, 10s));
  g_setenv("PATH", old_path.c_str(), TRUE);
  EXPECT_EQ(read_file(argc_file), "1");
  EXPECT_EQ(read_file(bin.path() + "/arg1"), address);
  EXPECT_FALSE(g_file_test(marker.c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
}  // namespace shell::e2e
