#pragma once

// The keeper's platform on Linux: the client as a child process with the
// keeper's standard streams and one end of a socket pair, its end learnt
// from SIGCHLD, requests to end (SIGHUP, SIGINT, SIGTERM) taken as
// happenings rather than ending the keeper, CLOCK_MONOTONIC as the clock.

#include <sys/types.h>

#include <deque>
#include <memory>
#include <string>

#include "keeper/core/client_end.hpp"
#include "keeper/core/keeper_platform.hpp"

namespace shell::keeper {

class PosixPlatform final : public KeeperPlatform {
 public:
  // Takes the signals it watches from the default handling; fails when it
  // cannot.
  static support::Result<std::unique_ptr<PosixPlatform>> create(std::string client_path);
  ~PosixPlatform() override;

  Ticks now() override;
  support::Result<void> start_client() override;
  Happening wait(Ticks timeout) override;
  void pass_stop(int signal) override;
  std::string inspect_hung_client() override;
  void kill_client() override;

 private:
  PosixPlatform(std::string client_path, int signals);
  void read_channel();
  void read_signals();
  void close_channel();

  std::string client_path_;
  int signals_ = -1;  // signalfd
  int channel_ = -1;
  pid_t client_ = -1;
  std::deque<Happening> pending_;
};

// The client's program: `name` beside the keeper (in a build), else in
// `installed_folder` relative to the keeper's folder (where the package
// puts it).
std::string client_program(const std::string& name, const std::string& installed_folder);

// The log folder: $XDG_STATE_HOME (else ~/.local/state) with `identifier`.
std::string log_folder(const std::string& identifier);

// Ends the keeper as the client ended: with its status, or by its signal
// (without a core file of the keeper's own).
[[noreturn]] void end_as(const ClientEnd& end);

}  // namespace shell::keeper
