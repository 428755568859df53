#pragma once

// Which border of a window a point lies on, for resizing undecorated windows
// from their edges: the same rule on every platform, checked without a display.

#include <optional>

namespace shell::runtime {

enum class BorderEdge {
  kNorthWest,
  kNorth,
  kNorthEast,
  kWest,
  kEast,
  kSouthWest,
  kSouth,
  kSouthEast
};

// `x`, `y` relative to the window's top-left corner; `band` is the width of
// the border band. Corners win over edges; outside the window nothing is hit.
inline std::optional<BorderEdge> border_hit(double x, double y, double width, double height,
                                            double band) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool left = x < band;
  const bool right = x >= width - band;
  const bool top = y < band;
  const bool bottom = y >= height - band;
  if (top && left) return BorderEdge::kNorthWest;
  if (top && right) return BorderEdge::kNorthEast;
  if (bottom && left) return BorderEdge::kSouthWest;
  if (bottom && right) return BorderEdge::kSouthEast;
  if (top) return BorderEdge::kNorth;
  if (bottom) return BorderEdge::kSouth;
  if (left) return BorderEdge::kWest;
  if (right) return BorderEdge::kEast;
  return std::nullopt;
}

}  // namespace shell::runtime
