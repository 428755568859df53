// Faults after the player was shown, against the stand-in player service on
// loopback, from which the player comes back by itself with its window up and
// the loader hidden:
// - its web process killed: the page is back at once, the new page is
//   answered, and nothing the dead page registered is left in the shell;
// - its page reloaded while the service cannot be reached: the address is
//   loaded again later each time until the service answers.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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

const testing::Environment* const kScreen =
    testing::AddGlobalTestEnvironment(new ScreenEnvironment);

// A script for the player page that reports `what` with the value of the
// expression `value` (load 0: whichever load ran it).
std::string beacon(const std::string& what, const std::string& value = "''") {
  return "navigator.sendBeacon('/report', '0\\n" + what + "\\n' + " + value + ");";
}

std::vector<pid_t> web_processes(pid_t parent) {
  std::vector<pid_t> found;
  std::istringstream children(
      run_and_read({"ps", "-o", "pid=,comm=", "--ppid", std::to_string(parent)}));
  for (std::string line; std::getline(children, line);) {
    // The name as the kernel keeps it, cut to 15 characters.
    if (line.find("WebKitWebProces") != std::string::npos) found.push_back(std::atoi(line.c_str()));
  }
  return found;
}

class PlayerRecovery : public testing::Test {
 protected:
  void SetUp() override {
    if (auto failed = screen_at_rest(display_)) FAIL() << *failed;
  }
  void TearDown() override {
    client_.reset();
    if (auto left = wait_windows_gone(display_, 0)) ADD_FAILURE() << *left;
  }

  using Windows = ClientWindows;

  // The player shown, the loader hidden and the supervisor at rest.
  void start_until_shown(std::optional<int> ready_after_ms) {
    start(ready_after_ms);
    ASSERT_TRUE(eventually([&] { return settled_ready(0).has_value(); }, 60s)) << diagnostics();
    ASSERT_TRUE(eventually(
        [&] {
          const Windows up = windows();
          return up.main_shown() && !up.loader_shown();
        },
        30s))
        << diagnostics();
  }

  void start_service(std::optional<int> ready_after_ms) {
    PlayerBehaviour behaviour;
    behaviour.ready_after_ms = ready_after_ms;
    player_.emplace(kTestPlayerPort, behaviour);
  }

  void start(std::optional<int> ready_after_ms) {
    start_service(ready_after_ms);
    ProcessOptions options;
    options.environment["XDG_DATA_HOME"] = data_home_.path();
    // The system's network, as the client hears of it, is the test's.
    options.environment["GIO_EXTRA_MODULES"] = TIVALONA_TEST_GIO_MODULES;
    options.environment["GIO_USE_NETWORK_MONITOR"] = "tivalona-test";
    options.environment["TIVALONA_TEST_NETWORK_STATE"] = network_state();
    options.output_file = logs_.path() + "/output";
    client_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{TIVALONA_TEST_EXECUTABLE}, options);
  }

  Windows windows() { return client_windows(display_, client_->pid()); }

  std::vector<PlayerReport> reports_of(const std::string& what) const {
    std::vector<PlayerReport> out;
    for (PlayerReport& r : player_->reports()) {
      if (r.what == what) out.push_back(std::move(r));
    }
    return out;
  }

  // The first probe after load `after` that found the player ready, once the
  // load its cycle asked for has run too: the supervisor is at rest.
  std::optional<PlayerReport> settled_ready(int after) const {
    for (const PlayerReport& probe : reports_of("probe")) {
      if (probe.load <= after || probe.value != "true") continue;
      for (const PlayerReport& loaded : reports_of("loaded")) {
        if (loaded.load == probe.load + 1) return probe;
      }
    }
    return std::nullopt;
  }

  // Notes whether the loader came up or the player went down since the
  // fault, from a look at the client's windows.
  void watch_windows() {
    const Windows now = windows();
    loader_seen_ |= now.loader_shown();
    main_hidden_ |= now.main && !now.main->mapped;
  }

  // The player page there now calls the shell and is answered.
  void expect_page_answered() {
    player_->run_in_page("__BRIDGE__.window.getCurrent().isVisible().then(function (v) { " +
                         beacon("answered", "v") + " });");
    ASSERT_TRUE(eventually([&] { return !reports_of("answered").empty(); }, 30s)) << diagnostics();
    EXPECT_EQ(reports_of("answered").front().value, "true");
  }

  std::string network_state() const { return logs_.path() + "/network"; }
  // What the system's network monitor tells the client.
  void set_network(const char* state) {
    const std::string temporary = network_state() + ".new";
    std::ofstream(temporary) << state;
    std::filesystem::rename(temporary, network_state());
  }

  std::string diagnostics() {
    std::string text = "client output:\n" + client_->output() + "\nreports:";
    for (const PlayerReport& r : player_->reports()) {
      text += "\n  load " + std::to_string(r.load) + " " + r.what + " " + r.value;
    }
    return text;
  }

  TempDir data_home_;
  TempDir logs_;
  X11Display display_;
  std::optional<PlayerService> player_;
  std::unique_ptr<ChildProcess> client_;
  bool loader_seen_ = false;
  bool main_hidden_ = false;
};

TEST_F(PlayerRecovery, ThePlayerIsBackAtOnceTheLoaderStaysHiddenAndTheDeadPageIsForgotten) {
  // Ready 1.5 s after each load: a page just loaded again is not ready at the
  // first probe, so a loader brought forward would stay up a whole cycle.
  ASSERT_NO_FATAL_FAILURE(start_until_shown(1500));
  const Windows up = windows();

  // The page takes its window's close requests over, as a player may.
  player_->run_in_page(
      "__BRIDGE__.window.getCurrent().onCloseRequested(function (e) { e.preventDefault(); " +
      beacon("close-refused") + " }).then(function () { " + beacon("guarding") + " });");
  ASSERT_TRUE(eventually([&] { return !reports_of("guarding").empty(); }, 30s)) << diagnostics();
  display_.request_close_through_manager(up.main->id);
  ASSERT_TRUE(eventually([&] { return !reports_of("close-refused").empty(); }, 30s))
      << diagnostics();

  const int loads_before = int(player_->loads().size());
  const std::vector<pid_t> killed = web_processes(client_->pid());
  ASSERT_FALSE(killed.empty());
  const auto kill_time = Clock::now();
  for (pid_t pid : killed) kill(pid, SIGKILL);

  // Watched from the kill until the supervisor is at rest again.
  std::optional<Clock::time_point> back;
  const bool recovered = eventually(
      [&] {
        watch_windows();
        for (const PlayerReport& loaded : reports_of("loaded")) {
          if (!back && loaded.load > loads_before) back = loaded.at;
        }
        return settled_ready(loads_before).has_value();
      },
      30s);
  ASSERT_TRUE(recovered) << diagnostics();
  ASSERT_TRUE(back) << diagnostics();
  // Back by the shell's own doing, long before any cycle of the loader's
  // would have brought it: the target (5 s) is a figure taken on a quiet
  // machine, the bound here holds on a busy one too.
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(*back - kill_time);
  std::cout << "player page back " << took.count() << " ms after the kill" << std::endl;
  EXPECT_LT(took, 15s) << diagnostics();
  EXPECT_FALSE(main_hidden_) << diagnostics();
  EXPECT_FALSE(loader_seen_) << diagnostics();

  // The new page's calls are answered.
  ASSERT_NO_FATAL_FAILURE(expect_page_answered());

  // The dead page's hold on close requests went with it: the close goes
  // ahead, and the client ends as after any close of the player.
  const Windows last = windows();
  ASSERT_TRUE(last.main) << diagnostics();
  display_.request_close_through_manager(last.main->id);
  EXPECT_EQ(client_->wait(30s), 0) << diagnostics();
  EXPECT_EQ(reports_of("close-refused").size(), 1u) << diagnostics();
}

TEST_F(PlayerRecovery, APageThatFailedForWantOfNetworkIsLoadedAgainLaterEachTimeAndWhenItIsBack) {
  ASSERT_NO_FATAL_FAILURE(start_until_shown(0));

  // The page reloads itself once it can no longer reach its service, as a
  // player may; the reload then fails for want of an answer.
  player_->run_in_page(
      "let gone = false; setInterval(function () { fetch('/command').catch(function () {"
      "  if (!gone) { gone = true; location.reload(); } }); }, 100); " +
      beacon("watching"));
  ASSERT_TRUE(eventually([&] { return !reports_of("watching").empty(); }, 30s)) << diagnostics();
  // The network goes: the service no longer answers and the system says so.
  player_.reset();
  std::optional<DroppingService> unreachable;
  unreachable.emplace(kTestPlayerPort);
  set_network("down");

  // The reload and the first two attempts after it: 3 s, then 6 s later.
  // (Connections within a second of each other are one attempt: the engine
  // may try again at once, and the page's last polls come with the reload.)
  std::vector<Clock::time_point> seen;
  ASSERT_TRUE(eventually(
      [&] {
        watch_windows();
        seen = attempts(unreachable->connections(), 1s);
        return seen.size() >= 3;
      },
      60s))
      << "attempts seen: " << seen.size() << "\n"
      << diagnostics();
  const auto first_wait = seen[1] - seen[0];
  const auto second_wait = seen[2] - seen[1];
  EXPECT_GE(first_wait, 2500ms);
  EXPECT_LE(first_wait, 6s);
  EXPECT_GE(second_wait, 5500ms);
  EXPECT_LE(second_wait, 9s);

  // The network is back: the player loads at once rather than at the next
  // attempt, due 12 s after the last (the service counts loads from one),
  // and its window stayed up all along.
  unreachable.reset();
  start_service(0);
  const auto back = Clock::now();
  set_network("up");
  ASSERT_TRUE(eventually(
      [&] {
        watch_windows();
        return !reports_of("loaded").empty();
      },
      60s))
      << diagnostics();
  // The attempt due was 12 s after the last failed one.
  EXPECT_LT(player_->loads().front() - seen[2], 10s) << diagnostics();
  std::cout << "player page requested "
            << std::chrono::duration_cast<std::chrono::milliseconds>(player_->loads().front() -
                                                                     back)
                   .count()
            << " ms after the network came back" << std::endl;
  EXPECT_FALSE(main_hidden_) << diagnostics();
  EXPECT_FALSE(loader_seen_) << diagnostics();
  expect_page_answered();
}

}  // namespace
}  // namespace shell::e2e
