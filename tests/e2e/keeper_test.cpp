// The keeper from outside, in the engine: the test client started through
// its keeper (tivalona-test) against the stand-in player. A client killed
// or stopped past the hang limit comes back with its player shown; closing
// the player, a second start and a request to end leave nothing running;
// a client that keeps dying is given up; the log says what happened.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/support/player_service.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/screen.hpp"
#include "tests/e2e/support/test_player.hpp"
#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Set by the build. The hang test derives both its waiting time and the seconds it expects in the
// log from this value, so they move together.
constexpr auto kHangLimit = std::chrono::seconds(TIVALONA_TEST_HANG_LIMIT);

// Registered during static initialisation because GoogleTest must know its environments before the
// tests run. GoogleTest takes ownership of the object and deletes it.
const testing::Environment* const kScreen =
    testing::AddGlobalTestEnvironment(new ScreenEnvironment);

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Each test gets fresh data, state and output folders, a player service and a display connection,
// but starts the keeper itself. The tests judge the keeper by its process tree, windows, exit
// status, output and log.
class KeeperTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body but still run TearDown, where
  // resetting an empty keeper_ does nothing.
  void SetUp() override {
    if (auto failed = screen_at_rest(display_)) FAIL() << *failed;
    player_.emplace(kTestPlayerPort, PlayerBehaviour{});
  }
  void TearDown() override {
    // The keeper has to go before the windows are counted, or those of a client still running
    // would be reported as left behind.
    keeper_.reset();
    if (auto left = wait_windows_gone(display_, 0)) ADD_FAILURE() << *left;
  }

  // Starts within one test share the data folder, which is how a second start meets the first
  // client. Each writes to its own numbered output file, beginning with output-1. An empty
  // `state_home` selects the fixture's folder.
  std::unique_ptr<ChildProcess> start_keeper(std::string state_home = {}) {
    ProcessOptions options;
    options.environment["XDG_DATA_HOME"] = data_home_.path();
    options.environment["XDG_STATE_HOME"] = state_home.empty() ? state_home_.path() : state_home;
    options.output_file = output_.path() + "/output-" + std::to_string(++starts_);
    return std::make_unique<ChildProcess>(std::vector<std::string>{TIVALONA_TEST_KEEPER}, options);
  }
  void start() { keeper_ = start_keeper(); }

  // The keeper's child, the client, other than `other_than`.
  std::optional<pid_t> client(pid_t other_than = 0) {
    const std::string keeper = std::to_string(keeper_->pid());
    // The kernel lists children per thread, and the main thread's id equals the process id, so
    // this sees what the keeper's main thread started. A killed child stays listed until it is
    // reaped, which is why callers pass the old id as `other_than`.
    std::ifstream children("/proc/" + keeper + "/task/" + keeper + "/children");
    pid_t pid = 0;
    while (children >> pid) {
      if (pid != other_than) return pid;
    }
    return std::nullopt;
  }

  // Waits for a client other than `other_than` whose player window is
  // shown; its process id.
  std::optional<pid_t> wait_player_shown(pid_t other_than = 0,
                                         std::chrono::milliseconds timeout = 60s) {
    std::optional<pid_t> shown;
    eventually(
        [&] {
          // The id is read anew at each poll, since the client may be replaced while waiting. A
          // client without its window yet leaves `shown` empty and polling goes on.
          auto pid = client(other_than);
          if (pid && client_windows(display_, *pid).main_shown()) shown = pid;
          return shown.has_value();
        },
        timeout);
    // The result of the wait is not needed: after a timeout this is still empty.
    return shown;
  }

  // Reads the log under the fixture's own state folder, whatever folder a start was given. A log
  // that cannot be opened reads as an empty string.
  std::string log() const {
    std::ifstream in(state_home_.path() + "/ru.tivalona.player/tivalona.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string diagnostics() const {
    return "keeper output:\n" + (keeper_ ? keeper_->output() : "") + "\nlog:\n" + log();
  }

  // Members are destroyed in reverse order, so the folders outlast the keeper that writes into
  // them.
  TempDir data_home_;
  TempDir state_home_;
  TempDir output_;
  int starts_ = 0;
  X11Display display_;
  std::optional<PlayerService> player_;
  std::unique_ptr<ChildProcess> keeper_;
};

TEST_F(KeeperTest, AClientKilledComesBackWithItsPlayerShownAndTheLogSaysWhy) {
  start();
  auto first = wait_player_shown();
  ASSERT_TRUE(first) << diagnostics();
  // Taken before the signal, so the printed time covers noticing the death, the restart and the
  // player being shown. It is reported, not checked against a bound.
  const auto killed = Clock::now();
  ASSERT_EQ(kill(*first, SIGKILL), 0);
  auto second = wait_player_shown(*first);
  ASSERT_TRUE(second) << diagnostics();
  const auto back = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed);
  std::printf("the player was shown again %lld ms after kill -9\n",
              static_cast<long long>(back.count()));
  EXPECT_TRUE(keeper_->running());

  const std::string text = log();
  // Two start lines: one from the killed client and one from its replacement.
  EXPECT_EQ(count_of(text, "client: start: Тивалона 2.0.7, Linux "), 2u) << text;
  EXPECT_NE(text.find(", WebKitGTK 2."), std::string::npos) << text;
  EXPECT_NE(text.find(", data folder " + data_home_.path() + "/ru.tivalona.player\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("keeper: restart (1 of 5 restarts within 10 minutes) after crash: killed "
                      "by signal 9 (SIGKILL)"),
            std::string::npos)
      << text;
  // Said on the keeper's standard error too, for whoever started it there.
  EXPECT_NE(keeper_->output().find("after crash: killed by signal 9"), std::string::npos);
}

TEST_F(KeeperTest, AClientStoppedPastTheHangLimitIsEndedAndComesBack) {
  start();
  auto first = wait_player_shown();
  ASSERT_TRUE(first) << diagnostics();
  // SIGSTOP freezes the process without ending it, so the keeper sees no exit and has to notice
  // the silent main loop.
  ASSERT_EQ(kill(*first, SIGSTOP), 0);
  const auto stopped = Clock::now();
  // The replacement is not expected before the limit has passed, so the usual 60 s for showing a
  // player are added on top of it.
  auto second = wait_player_shown(*first, kHangLimit + 60s);
  ASSERT_TRUE(second) << diagnostics();
  EXPECT_GE(Clock::now() - stopped, kHangLimit);
  // The stopped client is gone, not left behind.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(*first)));
  const std::string text = log();
  EXPECT_NE(text.find("keeper: hang: the main loop has not turned for " +
                      std::to_string(kHangLimit.count()) + " s (process state T"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("after hang: the main loop has not turned"), std::string::npos) << text;
}

TEST_F(KeeperTest, ClosingThePlayerEndsEverythingWithZeroAndNothingComesBack) {
  start();
  auto client = wait_player_shown();
  ASSERT_TRUE(client) << diagnostics();
  auto windows = client_windows(display_, *client);
  ASSERT_TRUE(windows.main);
  display_.request_close(windows.main->id);
  EXPECT_EQ(keeper_->wait(30s), 0) << diagnostics();
  // An ended process keeps its /proc entry until it is reaped, so this asks for more than the
  // client having exited.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(*client)));
  EXPECT_EQ(log().find("keeper: restart"), std::string::npos) << log();
}

TEST_F(KeeperTest, ASecondStartHandsOverAndTheFirstClientRunsOn) {
  start();
  auto client = wait_player_shown();
  ASSERT_TRUE(client) << diagnostics();
  auto second = start_keeper();
  EXPECT_EQ(second->wait(30s), 0) << second->output();
  // `this->` is needed because the local variable hides the method. The same id as before shows
  // that the first client was not replaced.
  EXPECT_EQ(this->client(), client);
  EXPECT_NE(log().find("client: another client of this data folder runs; this start ends"),
            std::string::npos)
      << log();
  EXPECT_EQ(log().find("keeper: restart"), std::string::npos) << log();
}

TEST_F(KeeperTest, ARequestToEndTheKeeperEndsItsClientForGood) {
  start();
  auto client = wait_player_shown();
  ASSERT_TRUE(client) << diagnostics();
  ASSERT_EQ(kill(keeper_->pid(), SIGTERM), 0);
  // With SIGTERM being 15 on Linux, the expected status is 143.
  EXPECT_EQ(keeper_->wait(30s), 128 + SIGTERM) << diagnostics();
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(*client)));
}

TEST_F(KeeperTest, SixCrashesInARowGiveUpWithALineInTheLog) {
  start();
  pid_t last = 0;
  for (int crash = 1; crash <= 6; ++crash) {
    std::optional<pid_t> pid;
    // Only a new process is awaited, not its window, so a client may be killed while still
    // starting up. Passing `last` keeps the loop from counting the client just killed a second
    // time.
    ASSERT_TRUE(eventually([&] { return (pid = client(last)).has_value(); }, 30s))
        << "crash " << crash << "\n"
        << diagnostics();
    ASSERT_EQ(kill(*pid, SIGKILL), 0);
    last = *pid;
  }
  // The keeper ends as its last client did.
  EXPECT_EQ(keeper_->wait(30s), 128 + SIGKILL) << diagnostics();
  const std::string text = log();
  // Kills one to five are each followed by a restart and the sixth is not. The opening bracket in
  // the search text limits the count to the numbered restart lines.
  EXPECT_EQ(count_of(text, "keeper: restart ("), 5u) << text;
  EXPECT_NE(text.find("5 restarts within 10 minutes already: it is not started again"),
            std::string::npos)
      << text;
}

TEST_F(KeeperTest, WithoutALogFolderTheClientRunsAndSaysSoOnce) {
  // A file stands where the state folder would be.
  const std::string state = output_.path() + "/state";
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the keeper starts.
  std::ofstream(state) << "not a folder";
  keeper_ = start_keeper(state);
  auto client = wait_player_shown();
  ASSERT_TRUE(client) << diagnostics();
  const std::string output = keeper_->output();
  EXPECT_EQ(count_of(output, "no log: cannot make the log folder " + state), 1u) << output;
  EXPECT_TRUE(std::filesystem::is_regular_file(state));
}

}  // namespace
}  // namespace shell::e2e
