#pragma once

// Scripts that keep `__BRIDGE_METADATA__.__windows` of loaded pages in step
// with the windows the shell has.

#include <string>
#include <vector>

namespace shell::bridge {

// After a window was created: the list becomes exactly `labels`.
std::string windows_created_script(const std::vector<std::string>& labels);

// After a window was destroyed: its label leaves the list.
std::string window_destroyed_script(const std::string& label);

}  // namespace shell::bridge
