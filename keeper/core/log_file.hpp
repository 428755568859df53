#pragma once

// The log file: lines appended one write each, so a crash of the writer
// loses at most the line being written; rotated before a line would take
// the file past its bound ("tivalona.log" becomes "tivalona.log.1", and so
// on), so the folder never holds more than files × file_bytes.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "shell/support/result.hpp"

namespace shell::keeper {

struct LogBounds {
  std::uintmax_t file_bytes = 1024 * 1024;
  // The current file and the older ones kept beside it.
  int files = 3;
};

inline constexpr const char* kLogFileName = "tivalona.log";

class LogFile {
 public:
  // Makes `folder` (with its parents) and opens the log in it; fails with a
  // description when either cannot be done.
  static support::Result<std::unique_ptr<LogFile>> open(const std::filesystem::path& folder,
                                                        LogBounds bounds = {});

  // Appends `line` and a line break; false when it could not be written.
  bool append(std::string_view line);

  const std::filesystem::path& path() const { return path_; }

 private:
  LogFile(std::filesystem::path folder, LogBounds bounds);
  bool reopen();
  void rotate();

  std::filesystem::path folder_;
  std::filesystem::path path_;
  LogBounds bounds_;
  std::ofstream out_;
  std::uintmax_t size_ = 0;
};

}  // namespace shell::keeper
