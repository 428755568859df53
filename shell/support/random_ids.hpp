#pragma once

// Per-run identifiers drawn from the operating system's random source.

#include <string>

#include "shell/support/random.hpp"
#include "shell/support/result.hpp"

namespace shell::support {

// The bridge invoke key: 16 random bytes as 20 Z85 characters. The error text
// is "failed to generate invoke key", which start-up reports as it stands.
Result<std::string> generate_invoke_key();
Result<std::string> generate_invoke_key(const ByteSource& source);

// A random (version 4) UUID, lowercase and hyphenated:
// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" with y one of 8, 9, a, b. A failing
// source's error is passed on.
Result<std::string> random_uuid_v4();
Result<std::string> random_uuid_v4(const ByteSource& source);

}  // namespace shell::support
