#pragma once

// Random numbers from the operating system's cryptographic source.

#include <cstdint>
#include <functional>
#include <span>

#include "shell/support/result.hpp"

namespace shell::support {

// Something that fills a buffer with random bytes or says why it could not.
// The overloads below that take one exist so tests can substitute a source.
using ByteSource = std::function<Result<void>(std::span<std::uint8_t>)>;

// Fills `out` from the operating system: getrandom(2) on Linux,
// BCryptGenRandom with the system-preferred generator on Windows. Blocks only
// until the system's generator has been seeded at boot. A failure carries the
// system's description.
Result<void> fill_random(std::span<std::uint8_t> out);

Result<std::uint32_t> random_u32();
Result<std::uint64_t> random_u64();
Result<std::uint32_t> random_u32(const ByteSource& source);
Result<std::uint64_t> random_u64(const ByteSource& source);

}  // namespace shell::support
