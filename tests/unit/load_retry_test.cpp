// A shown window whose load failed for want of network is loaded again,
// later each time, and at once when the network is back; nothing else is.
// An address off the window's own origin gives way to the window's own page.

#include "shell/runtime/load_retry.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_host.hpp"

namespace shell::runtime {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;

constexpr const char* kAddress = "https://player.example/webplayer/";

class LoadRetryTest : public ::testing::Test {
 protected:
  LoadRetryTest() {
    WindowOptions options;
    options.label = "main";
    options.visible = true;
    main_ = *host_.create_window(options, {kAddress, {}});
    options.label = "loader";
    loader_ = *host_.create_window(options, {"tivalona://localhost", {}});
  }

  void fail(WindowId window, bool network = true, const std::string& url = kAddress) {
    retry_.on_window_event(window, window == main_ ? "main" : "loader",
                           event::LoadFailed{url, network});
  }
  void loaded(WindowId window) {
    retry_.on_window_event(window, "main", event::PageLoaded{kAddress});
  }

  std::vector<std::chrono::milliseconds> load_times() const {
    std::vector<std::chrono::milliseconds> times;
    for (const auto& load : host_.loads) times.push_back(load.at);
    return times;
  }

  FakeHost host_;
  WindowId main_ = 0;
  WindowId loader_ = 0;
  LoadRetry retry_{host_, "main", kAddress};
};

TEST(LoadRetryDelay, StartsAtThreeSecondsAndDoublesUpToAMinute) {
  const std::vector<std::pair<int, std::chrono::milliseconds>> table = {
      {1, 3s}, {2, 6s}, {3, 12s}, {4, 24s}, {5, 48s}, {6, 60s}, {7, 60s}, {1000, 60s}};
  for (const auto& [failures, delay] : table) {
    EXPECT_EQ(LoadRetry::delay_after(failures), delay) << failures;
  }
}

TEST_F(LoadRetryTest, EachFailureInARowWaitsLongerUntilAPageLoads) {
  fail(main_);
  // Each attempt fails again as soon as it is made.
  for (int i = 0; i < 7; ++i) {
    host_.advance(LoadRetry::delay_after(i + 1));
    ASSERT_EQ(host_.loads.size(), std::size_t(i + 1));
    fail(main_);
  }
  EXPECT_EQ(load_times(),
            (std::vector<std::chrono::milliseconds>{3s, 9s, 21s, 45s, 93s, 153s, 213s}));
  for (const auto& load : host_.loads) {
    EXPECT_EQ(load.window, main_);
    EXPECT_EQ(load.url, kAddress);
  }

  // The next attempt loads; the count starts again from the first delay.
  host_.advance(60s);
  ASSERT_EQ(host_.loads.size(), 8u);
  loaded(main_);
  fail(main_);
  host_.advance(3s);
  EXPECT_EQ(host_.loads.size(), 9u);

  // A page that loads by other means meanwhile (the user reloaded it) takes
  // the place of the attempt still due.
  fail(main_);
  loaded(main_);
  host_.advance(10min);
  EXPECT_EQ(host_.loads.size(), 9u);
}

TEST_F(LoadRetryTest, TheNetworkComingBackLoadsAtOnceAndOnlyOnce) {
  fail(main_);
  host_.advance(3s);
  fail(main_);  // the next attempt is 6 s away
  host_.advance(1s);
  retry_.on_network_available();
  ASSERT_EQ(host_.loads.size(), 2u);
  EXPECT_EQ(host_.loads.back().at, 4s);
  // The attempt it replaced does not come as well; a second notice with
  // nothing pending loads nothing.
  retry_.on_network_available();
  host_.advance(120s);
  EXPECT_EQ(host_.loads.size(), 2u);
}

TEST_F(LoadRetryTest, TheNetworkBackWhileAnAttemptLoadsMakesItsFailureTryAgainAtOnce) {
  fail(main_);
  host_.advance(3s);
  ASSERT_EQ(host_.loads.size(), 1u);
  // The attempt is on its way when the notice comes; it fails all the same
  // (it set out before the network was back).
  retry_.on_network_available();
  fail(main_);
  host_.advance(0s);
  ASSERT_EQ(host_.loads.size(), 2u);
  EXPECT_EQ(host_.loads.back().at, 3s);
  // Once per notice: the next failure waits as the count says.
  fail(main_);
  host_.advance(11s);
  EXPECT_EQ(host_.loads.size(), 2u);
  host_.advance(1s);
  EXPECT_EQ(host_.loads.size(), 3u);
}

TEST_F(LoadRetryTest, RetriesOnlyAddressesOnThePlayersOriginAndElseReturnsToThePlayer) {
  const std::string player = kAddress;
  const struct {
    std::string failed;
    std::string loaded;
  } table[] = {
      // The player's own pages: the one that failed is tried again.
      {"https://player.example/webplayer/#/playlist/7",
       "https://player.example/webplayer/#/playlist/7"},
      {"https://player.example/account?tab=1", "https://player.example/account?tab=1"},
      {"https://PLAYER.example:443/webplayer/", "https://PLAYER.example:443/webplayer/"},
      // Elsewhere: another scheme, port or host, a look-alike, an address
      // that merely names the player, one that is no URL.
      {"http://player.example/webplayer/", player},
      {"https://player.example:8443/webplayer/", player},
      {"https://cdn.player.example/track.mp3", player},
      {"https://player.example.test/webplayer/", player},
      {"https://user@elsewhere.test/?next=https://player.example/", player},
      {"about:blank", player},
      {"data:text/html,player.example", player},
      {"player.example/webplayer/", player},
      {"", player},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.failed);
    host_.loads.clear();
    fail(main_, true, row.failed);
    host_.advance(3s);
    ASSERT_EQ(host_.loads.size(), 1u);
    EXPECT_EQ(host_.loads[0].url, row.loaded);
    // The network coming back loads the same address.
    fail(main_, true, row.failed);
    retry_.on_network_available();
    ASSERT_EQ(host_.loads.size(), 2u);
    EXPECT_EQ(host_.loads[1].url, row.loaded);
    loaded(main_);
  }
}

TEST_F(LoadRetryTest, LeavesAloneWhatIsNotAShownPlayerWindowsNetworkFailure) {
  // Not the network's fault (e.g. the engine cancelled it for another load).
  fail(main_, /*network=*/false);
  // Another window.
  fail(loader_);
  // The player still hidden: start-up reloads it on its own rhythm.
  host_.window(main_)->state.visible = false;
  fail(main_);
  retry_.on_network_available();
  host_.advance(10min);
  EXPECT_TRUE(host_.loads.empty());
}

TEST_F(LoadRetryTest, AnAttemptDueWhenTheWindowIsHiddenOrGoneIsDropped) {
  fail(main_);
  host_.window(main_)->state.visible = false;
  host_.advance(3s);
  EXPECT_TRUE(host_.loads.empty());

  host_.window(main_)->state.visible = true;
  fail(main_);
  retry_.on_window_event(main_, "main", event::Destroyed{});
  retry_.on_network_available();
  host_.advance(10min);
  EXPECT_TRUE(host_.loads.empty());
}

TEST_F(LoadRetryTest, ATimerThatOutlivesTheRetryDoesNothing) {
  {
    LoadRetry short_lived(host_, "main", kAddress);
    short_lived.on_window_event(main_, "main", event::LoadFailed{kAddress, true});
  }
  host_.advance(10s);
  EXPECT_TRUE(host_.loads.empty());
}

}  // namespace
}  // namespace shell::runtime
