#pragma once

// Turning the message loop in tests until something has happened.

#include <chrono>
#include <functional>

namespace shell::win32_test {

using namespace std::chrono_literals;

// Dispatches what is queued for this thread right now.
void pump_pending();

// Dispatches messages until `done` holds or `timeout` has passed; waits for
// messages between checks, so a test sleeps only while nothing happens.
// Checks at least every 20 ms for conditions outside the message queue.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s);

}  // namespace shell::win32_test
