#pragma once

// The keeper's loop: starts the client, watches its beats, and when it ends
// either passes the end on or starts it again, within the restart budget.

#include <functional>
#include <optional>
#include <string_view>

#include "keeper/core/client_end.hpp"
#include "keeper/core/hang_watch.hpp"
#include "keeper/core/keeper_platform.hpp"
#include "keeper/core/restart_budget.hpp"

namespace shell::keeper {

// Where lines go: the client's to the log only (it wrote them to its
// standard error itself), the keeper's notes to the log, and what a person
// at a terminal should see too (restarts, hangs, giving up) to the log and
// the keeper's standard error.
class Journal {
 public:
  virtual ~Journal() = default;
  virtual void client_line(std::string_view text) = 0;
  virtual void note(std::string_view text) = 0;
  virtual void alert(std::string_view text) = 0;
};

class Supervisor {
 public:
  Supervisor(KeeperPlatform& platform, Journal& journal, Ticks hang_limit = HangWatch::kLimit,
             RestartBudget budget = {});

  // Runs clients until one ends for good, and returns that end; nullopt
  // when not even the first client could be started.
  std::optional<ClientEnd> run();

 private:
  void receive(std::string_view message);
  void look_for_hang();
  bool start();

  KeeperPlatform& platform_;
  Journal& journal_;
  HangWatch hang_watch_;
  RestartBudget budget_;
  EndCircumstances circumstances_;
};

}  // namespace shell::keeper
