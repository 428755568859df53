#pragma once

// The keeper's journal over the log file: every line stamped with the time
// and its writer; the keeper's alerts on its standard error too. Without a
// log file (its folder could not be made) only the standard error is left.

#include <memory>
#include <ostream>
#include <string_view>

#include "keeper/core/log_file.hpp"
#include "keeper/core/supervisor.hpp"

namespace shell::keeper {

class LogJournal final : public Journal {
 public:
  // `log` may be null; `errors` is the keeper's standard error stream.
  LogJournal(std::unique_ptr<LogFile> log, std::ostream& errors);

  void client_line(std::string_view text) override;
  void note(std::string_view text) override;
  void alert(std::string_view text) override;

 private:
  void write(std::string_view source, std::string_view text);

  std::unique_ptr<LogFile> log_;
  std::ostream& errors_;
  bool failure_told_ = false;
};

}  // namespace shell::keeper
