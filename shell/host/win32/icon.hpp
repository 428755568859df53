#pragma once

// Window icons from raw pixels.

#include <cstddef>
#include <cstdint>

#include "shell/host/win32/handles.hpp"
#include "shell/support/result.hpp"

namespace shell::host::win32 {

// A 32-bit icon (blue, green, red, alpha) from `width` x `height` pixels of
// red, green, blue and alpha, rows top to bottom. Fails when the byte count
// does not match the size or the system cannot make the icon.
support::Result<UniqueIcon> icon_from_rgba(const std::uint8_t* rgba, std::size_t byte_count,
                                           std::uint32_t width, std::uint32_t height);

}  // namespace shell::host::win32
