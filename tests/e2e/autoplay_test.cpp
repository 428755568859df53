// Music starts with nobody at the PC to click: a stand-in player that plays
// as soon as it is loaded, with no input event at all, gets its MP3, its AAC
// in MP4 and its AAC through Media Source Extensions playing in the client's
// windows, on a machine without a sound card.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "tests/e2e/support/http_server.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/screen.hpp"
#include "tests/e2e/support/test_player.hpp"
#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;

const testing::Environment* const kScreen =
    testing::AddGlobalTestEnvironment(new ScreenEnvironment);

// What the page reports: each kind of media, then how many input events it
// saw.
const std::vector<std::string> kKinds = {"mp3", "aac-mp4", "aac-mse"};
constexpr std::size_t kReports = 4;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The player service at the test origin: the page that plays on load (with
// the number of its load), its media, and what each load reports.
class PlayingService {
 public:
  PlayingService() {
    // The port may still be held by the test program before this one.
    eventually(
        [&] {
          try {
            server_ = std::make_unique<HttpServer>(kTestPlayerPort);
            return true;
          } catch (const std::runtime_error&) {
            return false;
          }
        },
        2min);
    if (!server_) throw std::runtime_error("the test player's port stays taken");
    const std::string page = read_file(TIVALONA_AUTOPLAY_PAGE);
    server_->route("/webplayer/", [this, page](const HttpRequest&) {
      std::lock_guard lock(mutex_);
      std::string body = page;
      body.replace(body.find("@LOAD@"), 6, std::to_string(++loads_));
      return HttpResponse::html(body);
    });
    for (const char* name : {"tone.mp3", "tone.m4a", "tone-fragmented.m4a"}) {
      HttpResponse media;
      media.content_type = std::string(name).ends_with(".mp3") ? "audio/mpeg" : "audio/mp4";
      media.body = read_file(std::filesystem::path(TIVALONA_AUTOPLAY_MEDIA) / name);
      server_->route(std::string("/media/") + name, [media](const HttpRequest&) { return media; });
    }
    server_->route("/report", [this](const HttpRequest& request) {
      std::istringstream lines(request.body);
      std::string load, kind, outcome;
      std::getline(lines, load);
      std::getline(lines, kind);
      std::getline(lines, outcome);
      std::lock_guard lock(mutex_);
      outcomes_[std::stoi(load)][kind] = outcome;
      HttpResponse response;
      response.status = 204;
      return response;
    });
  }
  ~PlayingService() { server_.reset(); }  // no handler runs once the state it uses is gone

  // What the newest load reported of each kind once it has reported all of
  // them; an earlier load may have been replaced while it played.
  std::optional<std::map<std::string, std::string>> newest_complete() const {
    std::lock_guard lock(mutex_);
    auto found = outcomes_.find(loads_);
    if (found == outcomes_.end() || found->second.size() < kReports) return std::nullopt;
    return found->second;
  }

  std::string reports() const {
    std::lock_guard lock(mutex_);
    std::string text = std::to_string(loads_) + " loads";
    for (const auto& [load, kinds] : outcomes_) {
      for (const auto& [kind, outcome] : kinds) {
        text += "\n  load " + std::to_string(load) + " " + kind + ": " + outcome;
      }
    }
    return text;
  }

 private:
  mutable std::mutex mutex_;
  int loads_ = 0;
  std::map<int, std::map<std::string, std::string>> outcomes_;
  std::unique_ptr<HttpServer> server_;
};

class Autoplay : public testing::Test {
 protected:
  void SetUp() override {
    if (auto failed = screen_at_rest(display_)) FAIL() << *failed;
  }
  void TearDown() override {
    program_.reset();
    if (auto left = wait_windows_gone(display_, 0)) ADD_FAILURE() << *left;
  }

  void start(std::vector<std::string> argv) {
    ProcessOptions options;
    options.environment["XDG_DATA_HOME"] = data_home_.path();
    options.output_file = logs_.path() + "/output";
    program_ = std::make_unique<ChildProcess>(argv, options);
  }

  // Waits for `settled` and the newest load's outcomes, then checks that
  // each kind played (play() resolved and the time went on by a second)
  // with no input event in the page.
  void expect_each_kind_played(const std::function<bool()>& settled) {
    std::optional<std::map<std::string, std::string>> outcomes;
    ASSERT_TRUE(eventually(
        [&] {
          outcomes = service_.newest_complete();
          return outcomes && settled();
        },
        90s))
        << diagnostics();
    for (const std::string& kind : kKinds) {
      SCOPED_TRACE(kind);
      const std::string& outcome = outcomes->at(kind);
      ASSERT_EQ(outcome.rfind("played ", 0), 0u) << diagnostics();
      EXPECT_GE(std::stod(outcome.substr(7)), 1.0) << diagnostics();
    }
    EXPECT_EQ(outcomes->at("inputs"), "0") << diagnostics();
  }

  std::string diagnostics() const {
    return "reports: " + service_.reports() + "\noutput:\n" + program_->output();
  }

  PlayingService service_;
  TempDir data_home_;
  TempDir logs_;
  X11Display display_;
  std::unique_ptr<ChildProcess> program_;
};

// The player window, made related to the loader's view.
TEST_F(Autoplay, ThePlayerWindowPlaysEveryKindOnLoad) {
  start({TIVALONA_TEST_EXECUTABLE});
  // Shown once ready, after which the loader no longer reloads it.
  ASSERT_NO_FATAL_FAILURE(expect_each_kind_played(
      [&] { return client_windows(display_, program_->pid()).main_shown(); }));
  const std::optional<X11Window> main = client_windows(display_, program_->pid()).main;
  ASSERT_TRUE(main);
  display_.request_close_through_manager(main->id);
  EXPECT_EQ(program_->wait(30s), 0) << diagnostics();
}

// A first window, made on the engine context itself (as the loader is).
TEST_F(Autoplay, AFirstWindowPlaysEveryKindOnLoad) {
  start({TIVALONA_HOST_DRIVER, test_player_address()});
  ASSERT_NO_FATAL_FAILURE(expect_each_kind_played([] { return true; }));
}

}  // namespace
}  // namespace shell::e2e
