// The keeper on Linux: what the desktop entry starts. It starts the client
// and starts it again after a crash or a hang; it ends as the client ends.

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "keeper/core/log_journal.hpp"
#include "keeper/core/supervisor.hpp"
#include "keeper/posix/posix_platform.hpp"
#include "src/product.hpp"

using namespace shell::keeper;

int main() {
  const std::string client =
      client_program(TIVALONA_KEEPER_CLIENT, TIVALONA_KEEPER_INSTALLED_CLIENT_FOLDER);
  auto platform = PosixPlatform::create(client);
  if (!platform) {
    // Music without a keeper beats no music: the client runs on its own.
    std::cerr << "the client runs without its keeper: " << platform.error() << std::endl;
    const char* argv[] = {client.c_str(), nullptr};
    execv(client.c_str(), const_cast<char* const*>(argv));
    std::perror(client.c_str());
    return 101;
  }
  std::unique_ptr<LogFile> log;
  auto opened = LogFile::open(log_folder(shell::app::kIdentifier));
  if (opened) {
    log = std::move(*opened);
  } else {
    std::cerr << "no log: " << opened.error() << std::endl;
  }
  LogJournal journal(std::move(log), std::cerr);
  Supervisor supervisor(**platform, journal, std::chrono::seconds(TIVALONA_KEEPER_HANG_LIMIT));
  const std::optional<ClientEnd> end = supervisor.run();
  if (!end) return 101;  // said in the journal
  platform->reset();
  end_as(*end);
}
