// Ends through the host's exit_process from a thread other than the main
// one, with output still in the C runtime's buffer; the test reads the exit
// status and the output.

#include <cstdio>
#include <thread>

#include "shell/host/win32/win32_host.hpp"

int main() {
  auto host = shell::host::win32::create_win32_host({"ru.tivalona.exit-probe", "probe", {}, {}});
  if (!host) {
    std::fprintf(stderr, "no host: %s\n", host.error().c_str());
    return 2;
  }
  // Written to a file or pipe, this stays buffered until flushed.
  std::printf("buffered before exit");
  std::thread worker([&] { (*host)->exit_process(37); });
  worker.join();
  return 1;  // not reached
}
