// A stand-in client for the keeper's tests: it takes its keeper's channel as
// the client does and ends the way its plan says for this start.
//
// TIVALONA_PROBE_RECORD names a file that gets one line (the process id) per
// start; the number of lines is this start's number. TIVALONA_PROBE_PLAN is
// a comma-separated list of what each start does, the last one for every
// start after it (each start also sends a line for the log):
//   end0    says it ends with 0, and does
//   end101  says it cannot start, and ends with 101
//   crash   an unhandled exception
//   lost    asks to be started again (its web view runtime is gone), ends with 70
//   wait    beats until it is ended from outside
//   hang    beats once, then its main thread stops

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "keeper/keeper_link.hpp"

namespace {

using namespace shell::keeper;

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Counts this start in the record and returns its number.
int count_start(const std::string& record) {
  {
    std::ofstream out(record, std::ios::app);
    out << GetCurrentProcessId() << '\n';
  }
  std::ifstream in(record);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int lines = 0;
  for (char c : all) lines += c == '\n';
  return lines;
}

std::string planned(const std::string& plan, int start) {
  std::vector<std::string> steps;
  std::stringstream in(plan);
  for (std::string step; std::getline(in, step, ',');) steps.push_back(step);
  if (steps.empty()) return "end0";
  return steps[std::min<std::size_t>(std::size_t(start), steps.size()) - 1];
}

[[noreturn]] void end_with(KeeperLink* link, int status) {
  std::fflush(nullptr);
  if (link) link->send(record::Ending{status});
  ExitProcess(UINT(status));
}

}  // namespace

int main() {
  const auto link = KeeperLink::take_inherited();
  const int start = count_start(variable("TIVALONA_PROBE_RECORD"));
  const std::string step = planned(variable("TIVALONA_PROBE_PLAN"), start);
  std::printf("probe start %d out\n", start);
  std::fprintf(stderr, "probe start %d err: %s\n", start, step.c_str());
  std::fflush(nullptr);
  if (link) {
    link->send(record::Beat{});
    link->send(record::Line{"probe start " + std::to_string(start)});
  }

  if (step == "end101") end_with(link.get(), 101);
  if (step == "crash") RaiseException(0xE0000001, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  if (step == "lost") {
    if (link) link->send(record::Restart{"the web view runtime's browser process ended"});
    end_with(link.get(), 70);
  }
  if (step == "wait") {
    for (;;) {
      Sleep(200);
      if (link) link->send(record::Beat{});
    }
  }
  if (step == "hang") Sleep(INFINITE);
  end_with(link.get(), 0);
}
