#pragma once

// The keeper's platform on Windows: the client as a child process with the
// keeper's standard handles and the client end of a message-mode named
// pipe, QueryUnbiasedInterruptTime as the clock, a minidump of a hung client
// written to the log folder before it is terminated.

#include <windows.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "keeper/core/keeper_platform.hpp"
#include "shell/host/win32/handles.hpp"

namespace shell::keeper {

class Win32Platform final : public KeeperPlatform {
 public:
  // `dumps`: where dumps of hung clients go (none: not written).
  Win32Platform(std::wstring client_path, std::filesystem::path dumps);
  ~Win32Platform() override;
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Ticks now() override;
  support::Result<void> start_client() override;
  Happening wait(Ticks timeout) override;
  void pass_stop(int) override {}  // no such request reaches a windowless keeper
  std::string inspect_hung_client() override;
  void kill_client() override;
  bool session_ending() override;

 private:
  void read_next();
  void take_read();
  void drain_after_end();
  void close_client();

  std::wstring client_path_;
  std::filesystem::path dumps_;
  host::win32::UniqueHandle pipe_;  // the keeper's end
  host::win32::UniqueHandle read_event_;
  OVERLAPPED read_{};
  bool reading_ = false;
  char buffer_[8192];
  host::win32::UniqueHandle process_;
  DWORD process_id_ = 0;
  unsigned serial_ = 0;
  std::deque<Happening> pending_;
};

// The client's program: `name` beside the keeper.
std::wstring client_program(const std::filesystem::path& name);

// The log folder: "logs" in the data folder under Local AppData.
std::filesystem::path log_folder(const std::string& identifier);

}  // namespace shell::keeper
