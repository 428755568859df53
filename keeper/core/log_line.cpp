/*
 * Builds log lines in two independent steps: cut_line makes a text one bounded line, and log_line
 * puts the stamp and source before it without cutting, so callers cut first.
 */
#include "keeper/core/log_line.hpp"

#include <algorithm>
#include <cstdio>

namespace shell::keeper {

std::string cut_line(std::string_view text, std::size_t most) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  std::string line;
  line.reserve(std::min(text.size(), most));
  for (unsigned char c : text) line += (c < 0x20 || c == 0x7F) ? ' ' : char(c);
  if (line.size() <= most) return line;
  // With most at 2048 the cut starts at 2045, leaving three bytes for the ellipsis.
  std::size_t cut = most > kEllipsis.size() ? most - kEllipsis.size() : 0;
  // Back to the start of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  line.resize(cut);
  return line += kEllipsis;
}

std::string log_line(std::chrono::system_clock::time_point at, std::string_view source,
                     std::string_view text) {
  using namespace std::chrono;
  // Rounding down rather than towards zero keeps the time of day from going negative before 1970.
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{floor<milliseconds>(at - day)};
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02u %02d:%02d:%02d.%03dZ ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                int(time.minutes().count()), int(time.seconds().count()),
                int(time.subseconds().count()));
  std::string line = stamp;
  line += source;
  line += ": ";
  line += text;
  return line;
}

}  // namespace shell::keeper
