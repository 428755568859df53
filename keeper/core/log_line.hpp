#pragma once

// Lines of the log: one line each, a time stamp and who wrote it in front.

#include <chrono>
#include <string>
#include <string_view>

namespace shell::keeper {

// `text` as one line of at most `most` bytes: control characters (line
// breaks among them) become spaces, and a longer text is cut at a character
// boundary with "…" at the end.
std::string cut_line(std::string_view text, std::size_t most);

// "2025-03-01 09:15:02.120Z client: text" (UTC).
std::string log_line(std::chrono::system_clock::time_point at, std::string_view source,
                     std::string_view text);

}  // namespace shell::keeper
