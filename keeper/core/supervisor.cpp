/*
 * Runs clients one after another in a single loop: each wait brings a message, a stop request, the
 * client's end or nothing. Messages and stop requests leave facts in circumstances_ and
 * hang_watch_; the verdict falls when the end arrives, from all that was gathered. A hang is
 * handled the same way, by noting it and killing the client, so every end goes through judge_end
 * and, if that calls for a restart, the budget.
 */
#include "keeper/core/supervisor.hpp"

#include <algorithm>
#include <string>

#include "keeper/core/record.hpp"
#include "shell/support/overloaded.hpp"

namespace shell::keeper {

namespace {

// The keeper looks at least this often, however far the limit is.
constexpr Ticks kLookEvery = std::chrono::seconds(1);

std::string seconds_text(Ticks time) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count()) + " s";
}

std::string budget_text(const RestartBudget& budget) {
  return std::to_string(budget.most()) + " restarts within " +
         std::to_string(std::chrono::duration_cast<std::chrono::minutes>(budget.window()).count()) +
         " minutes";
}

}  // namespace

Supervisor::Supervisor(KeeperPlatform& platform, Journal& journal, Ticks hang_limit,
                       RestartBudget budget)
    : platform_(platform), journal_(journal), hang_watch_(hang_limit), budget_(budget) {}

bool Supervisor::start() {
  // A stop request outlives the client it arrived with; the other facts belong to the client that
  // ended and are cleared.
  const bool stopping = circumstances_.keeper_stopping;
  circumstances_ = {};
  circumstances_.keeper_stopping = stopping;
  hang_watch_.start(platform_.now());
  auto started = platform_.start_client();
  if (!started) journal_.alert("the client cannot be started: " + started.error());
  return bool(started);
}

std::optional<ClientEnd> Supervisor::run() {
  if (!start()) return std::nullopt;
  for (;;) {
    // Soon enough to see the limit reached; once a hung client is being
    // ended, only its end is awaited.
    const Ticks wait =
        circumstances_.hang ? kLookEvery : std::clamp(hang_watch_.left(), Ticks{1}, kLookEvery);
    const Happening happening = platform_.wait(wait);
    std::optional<ClientEnd> ended;
    std::visit(
        support::Overloaded{[](const happening::Nothing&) {},
                            [&](const happening::Message& message) { receive(message.text); },
                            [&](const happening::Ended& end) { ended = end.end; },
                            [&](const happening::StopAsked& stop) {
                              circumstances_.keeper_stopping = true;
                              journal_.note("asked to end (" + signal_name(stop.signal) +
                                            "); the client is asked too");
                              platform_.pass_stop(stop.signal);
                            }},
        happening);
    if (!ended) {
      // Done after messages too, not just after an empty wait, so a client that still logs but no
      // longer beats reaches the limit.
      look_for_hang();
      continue;
    }
    // Asked only once the client has ended: the session's end may have taken it along, and what
    // looks like a crash then passes through.
    if (!circumstances_.keeper_stopping && platform_.session_ending()) {
      circumstances_.keeper_stopping = true;
    }
    const EndVerdict verdict = judge_end(*ended, circumstances_);
    if (!verdict.restart) {
      journal_.note("the client " + describe_end(*ended) + ": " + verdict.cause);
      return ended;
    }
    const Ticks now = platform_.now();
    if (!budget_.take(now)) {
      journal_.alert("the client ended again, after " + verdict.cause + "; " +
                     budget_text(budget_) + " already: it is not started again");
      return ended;
    }
    // taken counts the restart just taken, so the first one reads "restart (1 of 5 restarts within
    // 10 minutes)" with the default budget.
    journal_.alert("restart (" + std::to_string(budget_.taken(now)) + " of " +
                   budget_text(budget_) + ") after " + verdict.cause);
    // If the new client cannot be started, the caller gets the end of the one before it.
    if (!start()) return ended;
  }
}

void Supervisor::receive(std::string_view message) {
  const std::optional<Record> record = decode_record(message);
  // A message that cannot be decoded is ignored and does not count as a beat.
  if (!record) return;
  std::visit(support::Overloaded{[&](const record::Beat&) { hang_watch_.beat(platform_.now()); },
                                 [&](const record::Line& line) { journal_.client_line(line.text); },
                                 [&](const record::Ending&) { circumstances_.announced = true; },
                                 [&](const record::Restart& restart) {
                                   circumstances_.restart_asked = restart.cause;
                                 }},
             *record);
}

void Supervisor::look_for_hang() {
  if (circumstances_.hang || !hang_watch_.look(platform_.now())) return;
  std::string what = "the main loop has not turned for " + seconds_text(hang_watch_.silence());
  const std::string inspected = platform_.inspect_hung_client();
  if (!inspected.empty()) what += " (" + inspected + ")";
  journal_.alert("hang: " + what + "; the client is ended");
  // From here on no further look is taken and no second kill is sent; judge_end puts this reason
  // before the others when the end comes.
  circumstances_.hang = what;
  platform_.kill_client();
}

}  // namespace shell::keeper
