#pragma once

// Who the program is: shared by the client and its keeper.

namespace shell::app {

inline constexpr const char* kIdentifier = "ru.tivalona.player";
inline constexpr const char* kProductName = "Тивалона";
inline constexpr const char* kVersion = "2.0.7";

}  // namespace shell::app
