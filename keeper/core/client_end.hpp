#pragma once

// How a client process ended, and whether the keeper starts it again.

#include <optional>
#include <string>

namespace shell::keeper {

// The end as the system reports it.
struct ClientEnd {
  // Ended by a signal (POSIX) rather than with an exit status.
  bool signalled = false;
  // The exit status, or the signal's number.
  int code = 0;
};

// What the keeper knows besides the end itself.
struct EndCircumstances {
  // The client said it was ending (closed windows, a page's exit, a start
  // that handed over, a start-up failure) before it went.
  bool announced = false;
  // The client asked to be started again, for this reason.
  std::optional<std::string> restart_asked;
  // The keeper ended it for hanging, for this reason.
  std::optional<std::string> hang;
  // The keeper itself was asked to end (by this signal), or the session is
  // ending: nothing is started again.
  bool keeper_stopping = false;
};

struct EndVerdict {
  bool restart = false;
  // Why, for the log: "crash: killed by signal 9 (SIGKILL)".
  std::string cause;
};

// A clean end (status 0, including a start that handed over), the start-up
// failure (101), an end the client announced and an end someone asked for
// (the signals that ask a process to end; the keeper asked to end) pass
// through. A hang the keeper ended, a restart the client asked for (even as
// it announced its end), any
// other signal and an exit the client did not announce (on Windows, an
// unhandled exception or a process terminated from outside) are restarted.
EndVerdict judge_end(const ClientEnd& end, const EndCircumstances& circumstances);

// SIGHUP, SIGINT and SIGTERM: how a terminal, a user or the session asks a
// process to end.
bool signal_asks_to_end(int signal);

// "SIGKILL" and the like for the usual signals; "signal N" else.
std::string signal_name(int signal);

// "status 3", or the hexadecimal form of a Windows status code
// ("status 0xC0000005").
std::string status_text(int code);

// Phrases an end for the log: "status 0", "killed by signal 9 (SIGKILL)".
std::string describe_end(const ClientEnd& end);

}  // namespace shell::keeper
