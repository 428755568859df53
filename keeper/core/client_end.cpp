#include "keeper/core/client_end.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace shell::keeper {

namespace {

constexpr int kStartupFailure = 101;

// POSIX numbers, the same on every Linux architecture the client ships for.
constexpr std::array<std::pair<int, const char*>, 15> kSignals{{{1, "SIGHUP"},
                                                                {2, "SIGINT"},
                                                                {3, "SIGQUIT"},
                                                                {4, "SIGILL"},
                                                                {5, "SIGTRAP"},
                                                                {6, "SIGABRT"},
                                                                {7, "SIGBUS"},
                                                                {8, "SIGFPE"},
                                                                {9, "SIGKILL"},
                                                                {10, "SIGUSR1"},
                                                                {11, "SIGSEGV"},
                                                                {12, "SIGUSR2"},
                                                                {13, "SIGPIPE"},
                                                                {14, "SIGALRM"},
                                                                {15, "SIGTERM"}}};

}  // namespace

bool signal_asks_to_end(int signal) {
  return signal == 1 || signal == 2 || signal == 15;
}

std::string signal_name(int signal) {
  for (const auto& [number, name] : kSignals) {
    if (number == signal) return name;
  }
  return "signal " + std::to_string(signal);
}

std::string status_text(int code) {
  // Windows reports exceptions as NTSTATUS values (0xC0000005), which read
  // as large negative numbers.
  if (code < 0 || code > 0xFFFF) {
    char text[32];
    std::snprintf(text, sizeof text, "status 0x%08X", static_cast<std::uint32_t>(code));
    return text;
  }
  return "status " + std::to_string(code);
}

std::string describe_end(const ClientEnd& end) {
  if (end.signalled) {
    return "killed by signal " + std::to_string(end.code) + " (" + signal_name(end.code) + ")";
  }
  return "ended with " + status_text(end.code);
}

EndVerdict judge_end(const ClientEnd& end, const EndCircumstances& circumstances) {
  // The keeper's own kill of a hung client comes first: whatever the end
  // looks like, the cause is the hang.
  if (circumstances.hang) return {true, "hang: " + *circumstances.hang};
  if (circumstances.keeper_stopping) return {false, "the keeper was asked to end"};
  // A client that cannot go on asks for a restart and then ends as it
  // always ends, announced.
  if (circumstances.restart_asked) return {true, *circumstances.restart_asked};
  if (circumstances.announced) return {false, "the client ended by itself"};
  if (end.signalled) {
    if (signal_asks_to_end(end.code)) return {false, "the client was asked to end"};
    return {true, "crash: " + describe_end(end)};
  }
  if (end.code == 0 || end.code == kStartupFailure) return {false, "the client ended by itself"};
  return {true, "crash: " + describe_end(end) + " without saying it would end"};
}

}  // namespace shell::keeper
