// Which ends of the client the keeper starts again: crashes, hangs and
// restarts the client asked for; never a clean end, the start-up failure, an
// end the client announced or one somebody asked for.

#include "keeper/core/client_end.hpp"

#include <gtest/gtest.h>

namespace shell::keeper {
namespace {

// With false in front, the number is an exit status; with true, as in killed below, it is a
// signal.
ClientEnd exited(int code) {
  return {false, code};
}
ClientEnd killed(int signal) {
  return {true, signal};
}

TEST(KeeperEnd, EachEndIsJudgedByHowItCameAbout) {
  EndCircumstances none;
  EndCircumstances announced;
  announced.announced = true;
  EndCircumstances hang;
  hang.hang = "the main loop has not turned for 30 s";
  EndCircumstances asked;
  asked.restart_asked = "the web view runtime ended";
  EndCircumstances stopping;
  stopping.keeper_stopping = true;
  // Carries both flags, to show that a restart request outweighs an announced end.
  EndCircumstances announced_then_asked = announced;
  announced_then_asked.restart_asked = "x";

  struct Case {
    const char* name;
    ClientEnd end;
    EndCircumstances circumstances;
    bool restart;
    // Only the beginning of the expected cause; it is not compared in rows where restart is false.
    std::string cause;
  };
  // The rows also fix which circumstance wins. A hang restarts even while the keeper stops;
  // otherwise stopping overrides a crash or a restart request, and an announcement overrides a
  // crash. With no circumstances set, statuses 0 and 101 and signals 1, 2 and 15 stay ended, while
  // the other ends listed restart.
  const Case cases[] = {
      {"clean end", exited(0), none, false, ""},
      {"start-up failure", exited(101), none, false, ""},
      {"a page's own status", exited(3), announced, false, ""},
      {"exit no one announced", exited(1), none, true, "crash: ended with status 1"},
      {"unhandled exception (Windows)", exited(int(0xC0000005u)), none, true,
       "crash: ended with status 0xC0000005"},
      {"kill -9", killed(9), none, true, "crash: killed by signal 9 (SIGKILL)"},
      {"segmentation fault", killed(11), none, true, "crash: killed by signal 11 (SIGSEGV)"},
      {"abort", killed(6), none, true, "crash: killed by signal 6 (SIGABRT)"},
      {"SIGTERM asks to end", killed(15), none, false, ""},
      {"SIGINT asks to end", killed(2), none, false, ""},
      {"SIGHUP asks to end", killed(1), none, false, ""},
      {"announced, then crashed on the way out", killed(11), announced, false, ""},
      {"hang, whatever the end", killed(9), hang, true,
       "hang: the main loop has not turned for 30 s"},
      {"hang while the keeper stops", killed(9),
       [&] {
         // Works on a copy, so the plain hang row keeps its own circumstances.
         EndCircumstances both = hang;
         both.keeper_stopping = true;
         return both;
       }(),
       true, "hang"},
      {"restart asked", exited(70), asked, true, "the web view runtime ended"},
      {"a restart asked, then the end announced", exited(70), announced_then_asked, true, "x"},
      {"keeper stopping: even a crash stays ended", killed(11), stopping, false, ""},
      {"keeper stopping: a restart asked stays ended", exited(70),
       [&] {
         // Unlike the hang above, a restart request gives way once the keeper is stopping.
         EndCircumstances both = asked;
         both.keeper_stopping = true;
         return both;
       }(),
       false, ""},
  };
  for (const Case& c : cases) {
    const EndVerdict verdict = judge_end(c.end, c.circumstances);
    EXPECT_EQ(verdict.restart, c.restart) << c.name;
    if (c.restart) {
      // rfind from position 0 can match only at the start, so this is a prefix test: "hang"
      // accepts a cause that goes on with details.
      EXPECT_EQ(verdict.cause.rfind(c.cause, 0), 0u) << c.name << ": " << verdict.cause;
    }
  }
}

TEST(KeeperEnd, SignalsAndStatusesReadAsPeopleKnowThem) {
  EXPECT_EQ(signal_name(9), "SIGKILL");
  // A number without a known name falls back to "signal" and the number itself.
  EXPECT_EQ(signal_name(64), "signal 64");
  EXPECT_EQ(status_text(101), "status 101");
  // In a 32-bit int this value is negative, -1073740791; the text must show its unsigned hex form
  // instead, while 101 above stays decimal.
  EXPECT_EQ(status_text(int(0xC0000409u)), "status 0xC0000409");
  EXPECT_EQ(describe_end(killed(19 - 10)), "killed by signal 9 (SIGKILL)");
}

}  // namespace
}  // namespace shell::keeper
