#pragma once

#include <string_view>

namespace shell::support {

// The rule for window labels and event names: every character is a letter or
// digit of any script (Unicode Alphabetic, or general category Nd, Nl or No)
// or one of "-", "/", ":", "_". The empty name passes; text that is not
// well-formed UTF-8 fails.
bool is_valid_name(std::string_view utf8);

}  // namespace shell::support
