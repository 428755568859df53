/*
 * Draws random bytes from the operating system and assembles integers from them. The integer
 * functions ask a ByteSource for as many bytes as their type holds; the overloads without a source
 * pass fill_random. Its two platform bodies both loop until the span is empty, and an error may
 * leave the buffer partly filled.
 */
#include "shell/support/random.hpp"

#include <algorithm>
#include <array>
#include <string>

#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <cstdio>
#else
#include <sys/random.h>

#include <cerrno>
#include <system_error>
#endif

namespace shell::support {
namespace {

constexpr const char* kFailure = "failed to read random bytes from the operating system: ";

template <class T>
Result<T> random_integer(const ByteSource& source) {
  std::array<std::uint8_t, sizeof(T)> bytes{};
  if (auto filled = source(bytes); !filled) return std::move(filled).take_error();
  T value = 0;
  // The first byte ends up highest, whatever the machine's byte order: 01 02 03 04 gives
  // 0x01020304.
  for (std::uint8_t byte : bytes) value = static_cast<T>((value << 8) | byte);
  return value;
}

}  // namespace

#if defined(_WIN32)

Result<void> fill_random(std::span<std::uint8_t> out) {
  // BCryptGenRandom counts in ULONG; feed large buffers in pieces.
  while (!out.empty()) {
    // The cap keeps the cast to the 32-bit ULONG from cutting off high bits of a larger size.
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(out.size(), 0x40000000));
    const NTSTATUS status =
        BCryptGenRandom(nullptr, out.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
      char code[32];
      std::snprintf(code, sizeof code, "NTSTATUS 0x%08lX", static_cast<unsigned long>(status));
      return error(std::string(kFailure) + "BCryptGenRandom failed with " + code);
    }
    out = out.subspan(chunk);
  }
  return {};
}

#else

Result<void> fill_random(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    // getrandom may return fewer bytes than asked (large requests, signals).
    const ssize_t got = getrandom(out.data(), out.size(), 0);
    if (got < 0) {
      // Interrupted before any byte was delivered, so the same span is asked for again.
      if (errno == EINTR) continue;
      return error(kFailure + std::generic_category().message(errno));
    }
    // If 256 of 300 bytes came, the next pass asks for the last 44.
    out = out.subspan(static_cast<std::size_t>(got));
  }
  return {};
}

#endif

Result<std::uint32_t> random_u32(const ByteSource& source) {
  return random_integer<std::uint32_t>(source);
}

Result<std::uint64_t> random_u64(const ByteSource& source) {
  return random_integer<std::uint64_t>(source);
}

Result<std::uint32_t> random_u32() {
  return random_u32(fill_random);
}
Result<std::uint64_t> random_u64() {
  return random_u64(fill_random);
}

}  // namespace shell::support
