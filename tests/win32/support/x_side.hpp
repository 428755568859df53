#pragma once

// The X side of the display the Windows program runs on: the test runs
// Unix tools there (xclip, xdotool, xprop) through Wine, which starts a
// Unix program when asked to create a process from one.

#include <chrono>
#include <optional>
#include <string>

namespace shell::win32_test {

using namespace std::chrono_literals;

// Runs `script` with /bin/sh and returns what it printed (standard output
// and error), or nothing when it did not finish within `timeout`. Usable
// from any thread; does not turn the message loop.
std::optional<std::string> run_on_x_side(const std::string& script,
                                         std::chrono::milliseconds timeout = 10s);

// A text quoted for /bin/sh.
std::string shell_quoted(const std::string& text);

}  // namespace shell::win32_test
