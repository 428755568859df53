#pragma once

// Z85, the printable encoding of ZeroMQ RFC 32: every 4 bytes, read as a
// big-endian 32-bit number, become 5 characters, most significant digit first.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/support/result.hpp"

namespace shell::support {

// Fails when the length is not a multiple of 4.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Fails when the length is not a multiple of 5, on a character outside the
// alphabet, and on a group whose value does not fit in 32 bits.
Result<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace shell::support
