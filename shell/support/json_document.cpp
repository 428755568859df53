/*
 * Turns byte offsets in a JSON text into lines and columns for error messages. A document searches
 * its stored line starts, while position_in scans the text itself; both put an offset just after a
 * newline at column 0 of the next line.
 */
#include "shell/support/json_document.hpp"

#include <algorithm>

namespace shell::support {

namespace {

std::size_t line_of(const std::vector<std::size_t>& line_starts, std::size_t offset,
                    std::size_t* line_start) {
  auto it = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
  *line_start = *(it - 1);
  return static_cast<std::size_t>(it - line_starts.begin());
}

}  // namespace

TextPosition JsonDocument::position(std::size_t offset) const {
  std::size_t start = 0;
  std::size_t line = line_of(line_starts_, offset, &start);
  return TextPosition{line, offset - start};
}

TextPosition position_in(std::string_view text, std::size_t offset) {
  TextPosition position;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++position.line;
      line_start = i + 1;
    }
  }
  position.column = offset - line_start;
  return position;
}

std::string with_position(std::string text, TextPosition position) {
  text += " at line ";
  text += std::to_string(position.line);
  text += " column ";
  text += std::to_string(position.column);
  return text;
}

}  // namespace shell::support
