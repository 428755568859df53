// Where a point on an undecorated window starts a border resize.

#include "shell/runtime/border_hit.hpp"

#include <gtest/gtest.h>

namespace shell::runtime {
namespace {

TEST(BorderHitTest, BandsOnEveryEdgeWithCornersFirst) {
  // A 400 x 300 window with a 5-pixel band.
  struct Case {
    double x, y;
    std::optional<BorderEdge> edge;
  };
  const Case cases[] = {
      {0, 0, BorderEdge::kNorthWest},
      {4.9, 4.9, BorderEdge::kNorthWest},
      {399, 0, BorderEdge::kNorthEast},
      {0, 299, BorderEdge::kSouthWest},
      {399, 299, BorderEdge::kSouthEast},
      {200, 0, BorderEdge::kNorth},
      {200, 299, BorderEdge::kSouth},
      {0, 150, BorderEdge::kWest},
      {399, 150, BorderEdge::kEast},
      {395, 150, BorderEdge::kEast},
      {394.9, 150, std::nullopt},
      {5, 150, std::nullopt},
      {200, 150, std::nullopt},
      {200, 5, std::nullopt},
      {-1, 150, std::nullopt},
      {400, 150, std::nullopt},
      {200, 300, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(border_hit(c.x, c.y, 400, 300, 5), c.edge) << c.x << "," << c.y;
  }
}

}  // namespace
}  // namespace shell::runtime
