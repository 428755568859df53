#pragma once

// The window options record as pages send it: every key, the hyphenated
// spellings some of them also accept, and the defaults of keys left out.

#include "shell/runtime/window_options.hpp"
#include "shell/support/json_input.hpp"
#include "shell/support/result.hpp"

namespace shell::modules {

// Unknown keys, a field given twice (under either spelling) and values of the
// wrong type are refused with the decoder's text.
support::Result<runtime::WindowOptions> decode_window_options(const support::JsonInput& in);

}  // namespace shell::modules
