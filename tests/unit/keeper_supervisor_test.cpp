// The keeper's loop against a scripted platform and a clock that moves only
// when the keeper waits: restarts after crashes within the budget, giving
// up past it, hangs found on the clock and ended, ends that pass through.

#include "keeper/core/supervisor.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "keeper/core/record.hpp"

namespace shell::keeper {
namespace {

using namespace std::chrono_literals;

// What happens when, on the keeper's clock. A step with no happening is the
// client's silence: the keeper's waits run out until `at`.
struct Step {
  Ticks at;
  Happening happening;
};

class ScriptedPlatform : public KeeperPlatform {
 public:
  Ticks now() override { return now_; }
  support::Result<void> start_client() override {
    starts.push_back(now_);
    if (refuse_start) return support::error("no such program");
    return {};
  }
  Happening wait(Ticks timeout) override {
    // The keeper itself stopped here and woken much later.
    if (pause && now_ >= pause->first) {
      now_ = pause->second;
      pause.reset();
    }
    ++waits;
    if (waits > 100000) {
      ADD_FAILURE() << "the keeper does not end";
      return happening::Ended{{false, 0}};
    }
    if (!script.empty() && script.front().at <= now_ + timeout) {
      Step step = std::move(script.front());
      script.pop_front();
      if (step.at > now_) now_ = step.at;
      return step.happening;
    }
    now_ += timeout;
    if (killed && script.empty()) {
      killed = false;
      return happening::Ended{{true, 9}};
    }
    return happening::Nothing{};
  }
  void pass_stop(int signal) override { passed.push_back(signal); }
  std::string inspect_hung_client() override { return "state T (stopped)"; }
  void kill_client() override {
    kills.push_back(now_);
    killed = true;
  }

  // Beats every second from `from` until `to`.
  void beat(Ticks from, Ticks to) {
    for (Ticks t = from; t < to; t += 1s) script.push_back({t, message(record::Beat{})});
  }
  static happening::Message message(const Record& record) { return {encode_record(record)}; }

  Ticks now_{1000};
  std::deque<Step> script;
  std::vector<Ticks> starts;
  std::vector<Ticks> kills;
  std::vector<int> passed;
  bool killed = false;
  bool refuse_start = false;
  std::optional<std::pair<Ticks, Ticks>> pause;
  int waits = 0;
};

class Lines : public Journal {
 public:
  void client_line(std::string_view text) override { client.emplace_back(text); }
  void note(std::string_view text) override { notes.emplace_back(text); }
  void alert(std::string_view text) override { alerts.emplace_back(text); }
  std::vector<std::string> client, notes, alerts;
};

class KeeperSupervisor : public testing::Test {
 protected:
  std::optional<ClientEnd> run(Ticks hang_limit = 30s) {
    Supervisor supervisor(platform_, lines_, hang_limit);
    return supervisor.run();
  }
  ScriptedPlatform platform_;
  Lines lines_;
};

TEST_F(KeeperSupervisor, ACleanEndPassesThroughWithoutRestart) {
  platform_.script = {{2s, ScriptedPlatform::message(record::Line{"hello"})},
                      {3s, ScriptedPlatform::message(record::Ending{0})},
                      {3s, happening::Ended{{false, 0}}}};
  auto end = run();
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->signalled);
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(platform_.starts.size(), 1u);
  EXPECT_EQ(lines_.client, std::vector<std::string>{"hello"});
  EXPECT_TRUE(lines_.alerts.empty());
}

TEST_F(KeeperSupervisor, ACrashIsRestartedAndItsCauseWritten) {
  platform_.script = {{2s, happening::Ended{{true, 9}}},
                      {4s, ScriptedPlatform::message(record::Ending{0})},
                      {4s, happening::Ended{{false, 0}}}};
  auto end = run();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->code, 0);
  ASSERT_EQ(platform_.starts.size(), 2u);
  EXPECT_EQ(platform_.starts[1], 2s);
  ASSERT_EQ(lines_.alerts.size(), 1u);
  EXPECT_EQ(
      lines_.alerts[0],
      "restart (1 of 5 restarts within 10 minutes) after crash: killed by signal 9 (SIGKILL)");
}

TEST_F(KeeperSupervisor, SixCrashesInARowGiveUpWithALineAndTheLastEnd) {
  for (int i = 1; i <= 6; ++i) platform_.script.push_back({i * 10s, happening::Ended{{true, 11}}});
  auto end = run();
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->signalled);
  EXPECT_EQ(end->code, 11);
  EXPECT_EQ(platform_.starts.size(), 6u);
  ASSERT_EQ(lines_.alerts.size(), 6u);
  EXPECT_EQ(lines_.alerts.back(),
            "the client ended again, after crash: killed by signal 11 (SIGSEGV); 5 restarts "
            "within 10 minutes already: it is not started again");
}

TEST_F(KeeperSupervisor, CrashesSpreadOverMoreThanTheWindowAreAllRestarted) {
  // One crash every three minutes: never more than four within ten.
  for (int i = 1; i <= 8; ++i) {
    platform_.script.push_back({i * 180s, happening::Ended{{true, 11}}});
  }
  platform_.script.push_back({9 * 180s, ScriptedPlatform::message(record::Ending{0})});
  platform_.script.push_back({9 * 180s, happening::Ended{{false, 0}}});
  // The crashing clients beat all along, so none of them hangs.
  for (Ticks t = 1001ms; t < 9 * 180s; t += 1s) {
    platform_.script.push_back({t, ScriptedPlatform::message(record::Beat{})});
  }
  std::stable_sort(platform_.script.begin(), platform_.script.end(),
                   [](const Step& a, const Step& b) { return a.at < b.at; });
  auto end = run();
  ASSERT_TRUE(end);
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(platform_.starts.size(), 9u);
}

TEST_F(KeeperSupervisor, ASilentClientIsInspectedEndedAndRestartedAsAHang) {
  // Beats for ten seconds, then nothing: the hang is seen 30 s after the
  // last beat, not before.
  platform_.beat(2s, 10s);
  run();
  // Every client after it is silent from the start, until the budget ends it.
  EXPECT_EQ(platform_.starts.size(), 6u);
  ASSERT_GE(platform_.kills.size(), 1u);
  EXPECT_GE(platform_.kills[0], 9s + 30s);
  EXPECT_LE(platform_.kills[0], 9s + 31s);
  EXPECT_EQ(lines_.alerts[0],
            "hang: the main loop has not turned for 30 s (state T (stopped)); the client is "
            "ended");
  EXPECT_EQ(lines_.alerts[1].rfind("restart (1 of 5 restarts within 10 minutes) after hang: the "
                                   "main loop has not turned for 30 s",
                                   0),
            0u)
      << lines_.alerts[1];
}

TEST_F(KeeperSupervisor, AShorterLimitFromTheBuildHolds) {
  platform_.beat(1s, 3s);
  run(4s);
  ASSERT_GE(platform_.kills.size(), 1u);
  EXPECT_GE(platform_.kills[0], 2s + 4s);
  EXPECT_LE(platform_.kills[0], 2s + 5s);
}

TEST_F(KeeperSupervisor, TheKeepersOwnPauseIsNoHang) {
  // Keeper and client stopped together for a minute (a terminal's Ctrl+Z),
  // then both go on: the next beat comes a minute after the last one.
  platform_.beat(1s, 5s);
  platform_.pause = {{5s, 60s}};
  platform_.script.push_back({65s, ScriptedPlatform::message(record::Beat{})});
  platform_.script.push_back({66s, ScriptedPlatform::message(record::Ending{0})});
  platform_.script.push_back({66s, happening::Ended{{false, 0}}});
  auto end = run();
  ASSERT_TRUE(end);
  EXPECT_TRUE(platform_.kills.empty()) << lines_.alerts.front();
  EXPECT_EQ(end->code, 0);
}

TEST_F(KeeperSupervisor, AStopRequestIsPassedOnAndNothingRestarts) {
  platform_.script = {{2s, happening::StopAsked{15}}, {2s, happening::Ended{{true, 15}}}};
  auto end = run();
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->signalled);
  EXPECT_EQ(end->code, 15);
  EXPECT_EQ(platform_.passed, std::vector<int>{15});
  EXPECT_EQ(platform_.starts.size(), 1u);
  // Even a crash on the way out is not restarted once asked to end.
  platform_.script = {{3s, happening::StopAsked{2}}, {3s, happening::Ended{{true, 11}}}};
  platform_.starts.clear();
  EXPECT_EQ(run()->code, 11);
  EXPECT_EQ(platform_.starts.size(), 1u);
}

TEST_F(KeeperSupervisor, ARestartTheClientAsksForCountsLikeACrash) {
  platform_.script = {
      {2s, ScriptedPlatform::message(record::Restart{"the web view runtime ended"})},
      {2s, happening::Ended{{false, 70}}},
      {3s, ScriptedPlatform::message(record::Ending{0})},
      {3s, happening::Ended{{false, 0}}}};
  run();
  EXPECT_EQ(platform_.starts.size(), 2u);
  ASSERT_EQ(lines_.alerts.size(), 1u);
  EXPECT_EQ(lines_.alerts[0],
            "restart (1 of 5 restarts within 10 minutes) after the web view runtime ended");
}

TEST_F(KeeperSupervisor, AClientThatCannotBeStartedEndsTheKeeper) {
  platform_.refuse_start = true;
  EXPECT_FALSE(run());
  EXPECT_EQ(lines_.alerts,
            std::vector<std::string>{"the client cannot be started: no such program"});
}

TEST(KeeperRecord, EveryRecordComesBackAsSentAndStrangersAreRefused) {
  const Record records[] = {record::Beat{}, record::Line{"a line"}, record::Ending{-5},
                            record::Restart{"why"}};
  for (const Record& r : records) {
    auto back = decode_record(encode_record(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->index(), r.index());
    EXPECT_EQ(encode_record(*back), encode_record(r));
  }
  for (const char* stranger : {"", "x", "bb", "e", "e12x", "e 1"}) {
    EXPECT_FALSE(decode_record(stranger)) << stranger;
  }
  // A line of several lines arrives as one, cut to the record's bound.
  auto line = decode_record(encode_record(record::Line{"one\ntwo" + std::string(5000, 'x')}));
  const std::string& text = std::get<record::Line>(*line).text;
  EXPECT_EQ(text.rfind("one two", 0), 0u);
  EXPECT_LE(text.size(), kLongestRecord);
}

}  // namespace
}  // namespace shell::keeper
