/*
 * Turns each text into one stamped line and appends it to the log, if there is one. Alerts go to
 * the error stream first, so they show even when the file fails.
 */
#include "keeper/core/log_journal.hpp"

#include <chrono>

#include "keeper/core/log_line.hpp"
#include "keeper/core/record.hpp"

namespace shell::keeper {

LogJournal::LogJournal(std::unique_ptr<LogFile> log, std::ostream& errors)
    : log_(std::move(log)), errors_(errors) {}

void LogJournal::write(std::string_view source, std::string_view text) {
  if (!log_) return;
  const std::string line =
      log_line(std::chrono::system_clock::now(), source, cut_line(text, kLongestRecord));
  // failure_told_ is never reset, so a failing log is reported once, not at every line.
  if (log_->append(line) || failure_told_) return;
  failure_told_ = true;
  errors_ << "the log " << log_->path().string() << " cannot be written" << std::endl;
}

void LogJournal::client_line(std::string_view text) {
  write("client", text);
}

void LogJournal::note(std::string_view text) {
  write("keeper", text);
}

void LogJournal::alert(std::string_view text) {
  errors_ << text << std::endl;
  write("keeper", text);
}

}  // namespace shell::keeper
