/*
 * Compares an icon's byte count with its dimensions and reports the first mismatch as text.
 */
#include "shell/modules/window_icon.hpp"

#include <cstdint>
#include <string>

namespace shell::modules {

support::Result<void> check_icon(const runtime::Icon& icon) {
  const std::string prefix = "invalid icon: ";
  const std::uint64_t bytes = icon.rgba.size();
  // Tested first, so that the divisions by 4 below are exact.
  if (bytes % 4 != 0) {
    return support::error(prefix + "the length of `rgba` (" + std::to_string(bytes) +
                          ") is not a multiple of 4, so it cannot be read as RGBA pixels");
  }
  // 64 bits: the product of two 32-bit dimensions cannot overflow.
  const std::uint64_t expected = std::uint64_t(icon.width) * icon.height;
  // A 16x16 icon needs 256 pixels, hence 1024 bytes in `rgba`.
  if (expected != bytes / 4) {
    return support::error(prefix + "the dimensions (" + std::to_string(icon.width) + "x" +
                          std::to_string(icon.height) + ") need " + std::to_string(expected) +
                          " pixels, but `rgba` holds " + std::to_string(bytes / 4));
  }
  // A 0x0 icon with empty `rgba` agrees with itself and passes both tests above, so it is caught
  // here.
  if (expected == 0) return support::error(prefix + "the icon has no pixels");
  return {};
}

}  // namespace shell::modules
