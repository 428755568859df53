#pragma once

// The client's side of its keeper (keeper/): beats while the main loop
// turns, lines for the log (everything written to the standard error stream
// besides), and word of how it is about to end. A client started on its own
// has no keeper: then lines go to the standard error stream alone, and
// nothing else is said.

#include <memory>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

#include "keeper/keeper_link.hpp"
#include "shell/runtime/host.hpp"

namespace shell::app {

class KeeperClient {
 public:
  // Takes the channel the keeper handed down, if any; first thing in main.
  static std::unique_ptr<KeeperClient> take_inherited();
  // Restores the standard error stream.
  ~KeeperClient();
  KeeperClient(const KeeperClient&) = delete;
  KeeperClient& operator=(const KeeperClient&) = delete;

  // Beats now, then once a second from `host`'s loop, as long as it turns
  // and the host lives.
  void beat_on(runtime::Host& host);
  // A line for the log only.
  void note(std::string_view text);
  // The client ends by its own choice with `status`: no restart.
  void ending(int status);
  // The client ends because it cannot go on (`cause`): start it again.
  void restart(std::string_view cause);

 private:
  // Passes everything to the standard error stream as it was, and each
  // whole line to the keeper too.
  class Tee final : public std::streambuf {
   public:
    Tee(std::streambuf& out, keeper::KeeperLink& link) : out_(out), link_(link) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    // As in xsputn: a missing standard error does not fail the stream.
    int sync() override {
      out_.pubsync();
      return 0;
    }

   private:
    void take(std::string_view text);

    std::streambuf& out_;
    keeper::KeeperLink& link_;
    std::mutex mutex_;
    std::string line_;
  };

  explicit KeeperClient(std::unique_ptr<keeper::KeeperLink> link);
  void beat_later(runtime::Host& host);

  std::unique_ptr<keeper::KeeperLink> link_;
  std::streambuf* errors_;
  Tee tee_;
};

}  // namespace shell::app
