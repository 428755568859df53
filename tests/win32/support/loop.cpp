/*
 * Runs the calling thread's message loop by hand, until its queue is empty or a condition holds.
 */
#include "tests/win32/support/loop.hpp"

#include <windows.h>

#include <algorithm>

namespace shell::win32_test {

void pump_pending() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pump_pending();
    // Checked before the deadline, so even a zero timeout pumps and tests once.
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Sleeps at most 20 ms, so a condition that changes without a message is still noticed.
    MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(std::min<long long>(left.count(), 20)),
                                QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

}  // namespace shell::win32_test
