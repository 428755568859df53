// The client's start-up as a user sees it, against a stand-in player service
// on loopback: the loader first, the player window once the player reports
// ready, the probe-and-reload cycle, readiness rules, shutdown, and a player
// that cannot be reached. Timings are checked only as order and counts with
// generous margins: the machine may be loaded.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/e2e/support/player_service.hpp"
#include "tests/e2e/support/process.hpp"
#include "tests/e2e/support/screen.hpp"
#include "tests/e2e/support/test_player.hpp"
#include "tests/e2e/support/x11.hpp"

namespace shell::e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A cycle is 3 s; watching this long sees at least two full cycles.
constexpr auto kTwoCycles = 7s;

std::string xdotool(std::vector<std::string> argv) {
  argv.insert(argv.begin(), "xdotool");
  return run_and_read(argv);
}

std::pair<int, int> screen_size() {
  std::pair size{0, 0};
  std::sscanf(xdotool({"getdisplaygeometry"}).c_str(), "%d %d", &size.first, &size.second);
  return size;
}

// A player page ready `ready_after_ms` after each load (never: nullopt) that
// raises `raises` itself on load.
PlayerBehaviour player(std::optional<int> ready_after_ms, std::vector<std::string> raises = {}) {
  PlayerBehaviour behaviour;
  behaviour.ready_after_ms = ready_after_ms;
  behaviour.raises_on_load = std::move(raises);
  return behaviour;
}

std::string output_file(const std::string& name) {
  return std::string(TIVALONA_E2E_OUTPUT) + "/" + name;
}

bool near(std::optional<std::array<int, 3>> rgb, std::array<int, 3> want, int tolerance) {
  if (!rgb) return false;
  for (int i = 0; i < 3; ++i) {
    if (std::abs((*rgb)[i] - want[i]) > tolerance) return false;
  }
  return true;
}

// The stand-in page's background, #1e8a5a, and the start of the loader's
// gradient, #d53e87.
constexpr std::array<int, 3> kPlayerGreen{0x1e, 0x8a, 0x5a};
constexpr std::array<int, 3> kLoaderPink{0xd5, 0x3e, 0x87};

// One window manager for the program.
const testing::Environment* const kScreen =
    testing::AddGlobalTestEnvironment(new ScreenEnvironment);

class StartupStory : public testing::Test {
 protected:
  // Each story starts on an empty screen with input at rest.
  void SetUp() override {
    if (auto failed = screen_at_rest(display_)) FAIL() << *failed;
  }
  // The client goes with its windows before the next story.
  void TearDown() override {
    client_.reset();
    if (auto left = wait_windows_gone(display_, 0)) ADD_FAILURE() << *left;
  }

  using Windows = ClientWindows;

  void start(PlayerBehaviour behaviour) {
    player_.emplace(kTestPlayerPort, std::move(behaviour));
    start_client();
  }

  void start_client() {
    ProcessOptions options;
    options.environment["XDG_DATA_HOME"] = data_home_.path();
    options.output_file = logs_.path() + "/output";
    client_ =
        std::make_unique<ChildProcess>(std::vector<std::string>{TIVALONA_TEST_EXECUTABLE}, options);
  }

  Windows windows() { return client_windows(display_, client_->pid()); }

  // Polls the client's windows until `condition` holds; the last look.
  template <class Condition>
  std::optional<Windows> wait_windows(Condition condition,
                                      std::chrono::milliseconds timeout = 60s) {
    Windows last;
    if (eventually(
            [&] {
              last = windows();
              return condition(last);
            },
            timeout)) {
      return last;
    }
    return std::nullopt;
  }

  // Watches for `span`; false as soon as the player window is shown.
  bool player_stays_hidden(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
      if (windows().main_shown()) return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  std::size_t loads() const { return player_->loads().size(); }

  std::string diagnostics() {
    std::string text = "client output:\n" + client_->output();
    if (player_) {
      text += "\nloads: " + std::to_string(loads()) + "\nreports:";
      for (const PlayerReport& r : player_->reports()) {
        text += "\n  load " + std::to_string(r.load) + " " + r.what + " " + r.value;
      }
    }
    return text;
  }

  // Right-clicks the middle of `window` and tells whether a menu opened.
  bool context_menu_opens(const X11Window& window) {
    auto menus = [&] {
      int mapped = 0;
      for (const X11Window& w : display_.windows_of(client_->pid())) {
        if (!w.top_level && w.mapped && w.width > 1 && w.height > 1) ++mapped;
      }
      return mapped;
    };
    const int before = menus();
    if (!move_pointer(display_, window.x + window.width / 2, window.y + window.height / 2)) {
      ADD_FAILURE() << "the pointer does not move onto the window";
      return false;
    }
    xdotool({"click", "3"});
    const bool opened = eventually([&] { return menus() > before; }, 3s);
    if (opened) xdotool({"key", "Escape"});
    return opened;
  }

  TempDir data_home_;
  TempDir logs_;
  X11Display display_;
  std::optional<PlayerService> player_;
  std::unique_ptr<ChildProcess> client_;
};

TEST_F(StartupStory, LoaderFirstThenThePlayerCentredAndTheLoaderHidden) {
  // Ready one second after each load: the first probe (right after the
  // window is created) finds it loading, the next one ready.
  start(player(1000));

  auto first = wait_windows([](const Windows& w) { return w.loader_shown(); });
  ASSERT_TRUE(first) << diagnostics();
  EXPECT_FALSE(first->main_shown()) << "the player was shown before the loader";
  // A picture of the loader once it has painted, while it is still up.
  const std::string loader_shot = output_file("story-loader.png");
  eventually(
      [&] {
        return save_screenshot(loader_shot) &&
               near(pixel_of(loader_shot, first->loader->x + 5, first->loader->y + 295),
                    kLoaderPink, 40);
      },
      3s);

  auto shown = wait_windows([](const Windows& w) { return w.main_shown() && !w.loader_shown(); });
  ASSERT_TRUE(shown) << diagnostics();
  EXPECT_TRUE(eventually([&] { return windows().count == 2; }, 5s));
  EXPECT_EQ(shown->main->width, 800);
  EXPECT_EQ(shown->main->height, 600);
  EXPECT_EQ(shown->main->min_size, (std::pair{640, 580}));
  // Centred on the screen, give or take the window manager's frame.
  const auto [screen_width, screen_height] = screen_size();
  EXPECT_NEAR(shown->main->x + 400, screen_width / 2, 30);
  EXPECT_NEAR(shown->main->y + 300, screen_height / 2, 30);

  // The page really shows: the stand-in's colour fills the window.
  const std::string shot = output_file("story-player.png");
  EXPECT_TRUE(eventually(
      [&] {
        return save_screenshot(shot) &&
               near(pixel_of(shot, shown->main->x + 20, shown->main->y + 20), kPlayerGreen, 20);
      },
      20s))
      << "see " << shot;

  // The cycle whose probe found the player ready still reloaded it, and no
  // cycle followed.
  std::this_thread::sleep_for(kTwoCycles);
  std::vector<PlayerReport> ready;
  for (const PlayerReport& probe : player_->probes()) {
    if (probe.value == "true") ready.push_back(probe);
  }
  ASSERT_EQ(ready.size(), 1u) << diagnostics();
  EXPECT_EQ(loads(), std::size_t(ready[0].load) + 1) << diagnostics();
  EXPECT_GT(player_->loads().back(), ready[0].at);
}

TEST_F(StartupStory, APlayerSlowerThanTheCycleIsReloadedEveryThreeSecondsAndNeverShown) {
  start(player(8000));
  ASSERT_TRUE(wait_windows([](const Windows& w) { return w.loader_shown(); })) << diagnostics();
  ASSERT_TRUE(eventually([&] { return loads() >= 2; }, 30s)) << diagnostics();

  EXPECT_TRUE(player_stays_hidden(10s)) << diagnostics();
  EXPECT_TRUE(windows().loader_shown());
  // The first reload follows the creation at once; after that one load per
  // cycle, never faster.
  const auto times = player_->loads();
  EXPECT_GE(times.size(), 4u) << diagnostics();
  for (std::size_t i = 2; i < times.size(); ++i) {
    EXPECT_GT(times[i] - times[i - 1], 2s) << "load " << i + 1;
  }
  // Every cycle probed first, and every probe found it loading.
  const auto probes = player_->probes();
  EXPECT_GE(probes.size(), times.size() - 2) << diagnostics();
  for (const PlayerReport& probe : probes) EXPECT_EQ(probe.value, "false");
}

TEST_F(StartupStory, APlayerThatRaisesReadinessItselfIsShownWithoutAProbe) {
  // Probes never find it ready; the page says so itself on load.
  start(player(std::nullopt, {"true"}));
  ASSERT_TRUE(wait_windows([](const Windows& w) { return w.main_shown() && !w.loader_shown(); }))
      << diagnostics();
  const std::size_t at_show = loads();
  std::this_thread::sleep_for(kTwoCycles);
  // At most the reload of a cycle that was already under way.
  EXPECT_LE(loads(), at_show + 1) << diagnostics();
}

TEST_F(StartupStory, OnlyTheBooleanTrueCountsAsReady) {
  // The probe answers the string "true"; the page raises 1 and "true".
  PlayerBehaviour almost = player(0, {"1", "'true'"});
  almost.ready_value = "\"true\"";
  start(almost);
  ASSERT_TRUE(eventually([&] { return player_->probes().size() >= 2; }, 60s)) << diagnostics();
  const std::size_t before = loads();
  EXPECT_TRUE(player_stays_hidden(kTwoCycles)) << diagnostics();
  EXPECT_GE(loads(), before + 2) << "the cycles stopped:\n" << diagnostics();
  EXPECT_EQ(player_->probes().front().value, "\"true\"");

  // The same page raising the boolean is shown: the cycles were still on.
  player_->set_behaviour(player(std::nullopt, {"true"}));
  EXPECT_TRUE(wait_windows([](const Windows& w) { return w.main_shown() && !w.loader_shown(); }))
      << diagnostics();
}

TEST_F(StartupStory, ClosingThePlayerWindowEndsTheProcessWithZero) {
  start(player(0));
  auto shown = wait_windows([](const Windows& w) { return w.main_shown(); });
  ASSERT_TRUE(shown) << diagnostics();
  display_.request_close_through_manager(shown->main->id);
  EXPECT_EQ(client_->wait(30s), 0) << diagnostics();
}

TEST_F(StartupStory, ClosingTheLoaderWhileThePlayerLoadsEndsTheProcessWithZero) {
  start(player(std::nullopt));
  auto loading = wait_windows([](const Windows& w) { return w.loader_shown(); });
  ASSERT_TRUE(loading) << diagnostics();
  ASSERT_TRUE(eventually([&] { return loads() >= 2; }, 30s)) << diagnostics();
  display_.request_close_through_manager(loading->loader->id);
  EXPECT_EQ(client_->wait(30s), 0) << diagnostics();
}

TEST_F(StartupStory, TheLoaderPageHasNoContextMenuWhileThePlayerPageKeepsIts) {
  start(player(std::nullopt));
  auto loading = wait_windows([](const Windows& w) { return w.loader_shown(); });
  ASSERT_TRUE(loading) << diagnostics();
  EXPECT_FALSE(context_menu_opens(*loading->loader));

  player_->set_behaviour(player(0));
  auto shown = wait_windows([](const Windows& w) { return w.main_shown(); });
  ASSERT_TRUE(shown) << diagnostics();
  EXPECT_TRUE(context_menu_opens(*shown->main));
}

TEST_F(StartupStory, ALoaderPageLoadedAgainProbesAndReloadsTheExistingPlayerWindow) {
  start(player(1000));
  ASSERT_TRUE(wait_windows([](const Windows& w) { return w.main_shown() && !w.loader_shown(); }))
      << diagnostics();
  std::this_thread::sleep_for(4s);  // the last cycle is over
  const std::size_t settled = loads();
  const std::size_t probes_before = player_->probes().size();

  // The player page loads the loader page again, in the loader window.
  player_->set_behaviour(player(std::nullopt));
  player_->run_in_page(
      "__BRIDGE__.invoke('evaluate_javascript', {windowLabel: 'loader', payload: "
      "'location.reload()'})");

  // The fresh script leaves the loader hidden behind the player that is up,
  // fails to create a second player window, and probes and reloads the
  // existing one.
  bool loader_seen = false;
  ASSERT_TRUE(eventually(
      [&] {
        loader_seen |= windows().loader_shown();
        return loads() >= settled + 2;
      },
      30s))
      << diagnostics();
  EXPECT_FALSE(loader_seen) << diagnostics();
  EXPECT_TRUE(windows().main_shown());
  EXPECT_GT(player_->probes().size(), probes_before);
  // Still the same two windows (the window manager may be between two
  // states of one of them at a single look).
  EXPECT_TRUE(eventually([&] { return windows().count == 2; }, 5s));

  player_->set_behaviour(player(0));
  EXPECT_TRUE(wait_windows([](const Windows& w) { return w.main_shown() && !w.loader_shown(); }))
      << diagnostics();
  EXPECT_TRUE(eventually([&] { return windows().count == 2; }, 5s));
}

TEST_F(StartupStory, AnUnreachablePlayerIsRetriedEveryCycleAndShownOnceItAnswers) {
  std::optional<DroppingService> unreachable;
  unreachable.emplace(kTestPlayerPort);
  start_client();
  auto loading = wait_windows([](const Windows& w) { return w.loader_shown(); });
  ASSERT_TRUE(loading) << diagnostics();
  ASSERT_TRUE(eventually([&] { return !unreachable->connections().empty(); }, 30s))
      << diagnostics();
  const auto first = unreachable->connections().front();

  EXPECT_TRUE(player_stays_hidden(10s)) << diagnostics();
  const auto loader = windows().loader;
  ASSERT_TRUE(loader && loader->mapped);
  // Attempts: the first load, the reload right after creation, then one per
  // cycle (the engine may retry a dropped connection at once; that is one).
  const auto tries = attempts(unreachable->connections(), 1s);
  EXPECT_GE(tries.size(), 3u);
  EXPECT_LT(tries.size(), std::size_t((Clock::now() - first) / 1s)) << "retried too often";

  // Still the loader: its gradient and the word in the middle.
  const std::string shot = output_file("story-unreachable.png");
  ASSERT_TRUE(save_screenshot(shot));
  EXPECT_TRUE(near(pixel_of(shot, loader->x + 5, loader->y + 295), kLoaderPink, 40))
      << "see " << shot;

  // The service answers again: the next cycle's reload reaches it, and the
  // probe of the cycle after that finds the page ready and shows it; no
  // cycle is lost on the way.
  unreachable.reset();
  player_.emplace(kTestPlayerPort, player(0));
  const auto answering = Clock::now();
  auto shown = wait_windows([](const Windows& w) { return w.main_shown() && !w.loader_shown(); });
  ASSERT_TRUE(shown) << diagnostics();
  std::printf("player shown %.1f s after its service answered again\n",
              std::chrono::duration<double>(Clock::now() - answering).count());
  // The page's report of the probe may still be on its way.
  ASSERT_TRUE(eventually([&] { return !player_->probes().empty(); }, 10s)) << diagnostics();
  const auto probes = player_->probes();
  EXPECT_EQ(probes.front().load, 1) << diagnostics();
  EXPECT_EQ(probes.front().value, "true") << diagnostics();
}

// The shell's pages share one web process; when it crashes both pages load
// again, the supervisor takes up the existing player window, and closing the
// player still ends the client.
TEST_F(StartupStory, AfterTheWebProcessCrashesThePagesComeBackAndClosingThePlayerStillEnds) {
  start(player(0));
  ASSERT_TRUE(wait_windows([](const Windows& w) { return w.main_shown() && !w.loader_shown(); }))
      << diagnostics();
  std::this_thread::sleep_for(4s);  // the last cycle is over
  const std::size_t before = loads();

  std::vector<pid_t> web_processes;
  std::istringstream children(
      run_and_read({"ps", "-o", "pid=,comm=", "--ppid", std::to_string(client_->pid())}));
  for (std::string line; std::getline(children, line);) {
    if (line.find("WebKitWebProces") != std::string::npos)
      web_processes.push_back(std::atoi(line.c_str()));
  }
  ASSERT_FALSE(web_processes.empty());
  for (pid_t pid : web_processes) kill(pid, SIGKILL);

  // The player page is requested again and the player window ends up shown
  // with the loader hidden.
  ASSERT_TRUE(eventually([&] { return loads() > before; }, 30s)) << diagnostics();
  ASSERT_TRUE(eventually(
      [&] {
        const auto probes = player_->probes();
        return !probes.empty() && std::size_t(probes.back().load) > before;
      },
      30s))
      << "the loader's script did not come back:\n"
      << diagnostics();
  auto shown = wait_windows([](const Windows& w) { return w.main_shown() && !w.loader_shown(); });
  ASSERT_TRUE(shown) << diagnostics();
  display_.request_close_through_manager(shown->main->id);
  EXPECT_EQ(client_->wait(30s), 0) << diagnostics();
}

}  // namespace
}  // namespace shell::e2e
