#pragma once

// Where the test executable looks for its player service: the build setting
// TIVALONA_TEST_PLAYER_ORIGIN. Tests serve the stand-in service there (on
// 127.0.0.1, at the origin's port), so any configured test origin works and
// two builds with different origins can run their tests side by side.

#include <cstdint>
#include <string>

namespace shell::e2e {

inline constexpr std::uint16_t kTestPlayerPort = TIVALONA_TEST_PLAYER_PORT;

// The player page's address, as the loader's script loads it.
inline std::string test_player_address() {
  return std::string(TIVALONA_TEST_PLAYER_ORIGIN) + "/webplayer/";
}

}  // namespace shell::e2e
