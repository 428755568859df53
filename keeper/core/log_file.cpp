#include "keeper/core/log_file.hpp"

#include <string>
#include <system_error>

namespace shell::keeper {

namespace {

std::filesystem::path numbered(const std::filesystem::path& path, int n) {
  std::filesystem::path older = path;
  older += "." + std::to_string(n);
  return older;
}

}  // namespace

support::Result<std::unique_ptr<LogFile>> LogFile::open(const std::filesystem::path& folder,
                                                        LogBounds bounds) {
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) {
    return support::error("cannot make the log folder " + folder.string() + ": " +
                          failure.message());
  }
  std::unique_ptr<LogFile> log(new LogFile(folder, bounds));
  if (!log->reopen()) return support::error("cannot open " + log->path_.string());
  return log;
}

LogFile::LogFile(std::filesystem::path folder, LogBounds bounds)
    : folder_(std::move(folder)), path_(folder_ / kLogFileName), bounds_(bounds) {}

bool LogFile::reopen() {
  out_.close();
  out_.clear();
  out_.open(path_, std::ios::out | std::ios::app | std::ios::binary);
  std::error_code failure;
  const std::uintmax_t size = std::filesystem::file_size(path_, failure);
  size_ = failure ? 0 : size;
  return out_.is_open();
}

void LogFile::rotate() {
  // The file is closed first: Windows renames no file that is open.
  out_.close();
  std::error_code ignored;
  std::filesystem::remove(numbered(path_, bounds_.files - 1), ignored);
  for (int n = bounds_.files - 2; n >= 1; --n) {
    std::filesystem::rename(numbered(path_, n), numbered(path_, n + 1), ignored);
  }
  if (bounds_.files > 1) {
    std::filesystem::rename(path_, numbered(path_, 1), ignored);
  } else {
    std::filesystem::remove(path_, ignored);
  }
  // Where another writer holds the file open (a second start's keeper on
  // Windows), the rename fails and this file grows on until the next try.
  reopen();
}

bool LogFile::append(std::string_view line) {
  const std::uintmax_t bytes = line.size() + 1;
  if (size_ > 0 && size_ + bytes > bounds_.file_bytes) rotate();
  if (!out_.is_open() && !reopen()) return false;
  std::string whole(line);
  whole += '\n';
  // One write and no buffering: what a crash does not lose is on disk.
  out_.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  out_.flush();
  if (!out_) {
    out_.clear();
    return false;
  }
  size_ += bytes;
  return true;
}

}  // namespace shell::keeper
