// The keeper on Windows: what the Start menu starts. It starts the client
// and starts it again after a crash, a hang or the loss of the web view
// runtime; it ends as the client ends.

#include <windows.h>

#include <iostream>

#include "keeper/core/log_journal.hpp"
#include "keeper/core/supervisor.hpp"
#include "keeper/win32/startup_failure_box.hpp"
#include "keeper/win32/win32_platform.hpp"
#include "src/product.hpp"

using namespace shell::keeper;

int main() {
  const std::filesystem::path folder = log_folder(shell::app::kIdentifier);
  std::unique_ptr<LogFile> log;
  if (folder.empty()) {
    std::cerr << "no log: the local application data folder is unknown" << std::endl;
  } else if (auto opened = LogFile::open(folder)) {
    log = std::move(*opened);
  } else {
    std::cerr << "no log: " << opened.error() << std::endl;
  }
  const bool dumps = log != nullptr;
  Win32Platform platform(client_program(std::filesystem::path(TIVALONA_KEEPER_CLIENT ".exe")),
                         dumps ? folder : std::filesystem::path());
  LogJournal log_journal(std::move(log), std::cerr);
  LastLineJournal journal(log_journal);
  Supervisor supervisor(platform, journal, std::chrono::seconds(TIVALONA_KEEPER_HANG_LIMIT));
  const std::optional<ClientEnd> end = supervisor.run();
  std::cerr.flush();
  const int status = end ? end->code : 101;
  // Started from Explorer or the Start menu, the keeper is the process the
  // user started and has no standard error: the start-up text would reach
  // nobody. The box waits for a click, which is the end anyway: a 101 is
  // never restarted.
  if (status == 101 && !has_standard_error()) {
    show_startup_failure(startup_failure_text(journal.last_line(), !webview2_runtime_installed()));
  }
  ExitProcess(static_cast<UINT>(status));
}
