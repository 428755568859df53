/*
 * Checks that a double is rounded to a whole number of pixels and held within given bounds, even
 * when it is infinite, not a number or too large for an int.
 */
#include "shell/support/pixels.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace shell::support {
namespace {

// Run under UBSan too: none of these may convert out of range.
TEST(PixelsWithin, RoundsAndHoldsAnyDoubleWithinTheBounds) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int want;
  } cases[] = {
      {0, 0},
      {100.4, 100},
      {100.5, 101},
      {-100.5, -101},
      {32767, 32767},
      {32767.6, 32767},
      {1e10, 32767},
      {-1e10, -32768},
      {1e300, 32767},
      {-1e300, -32768},
      {kInf, 32767},
      {-kInf, -32768},
      {std::numeric_limits<double>::quiet_NaN(), -32768},
  };
  // Halves round away from zero, so -100.5 gives -101. 32767.6 would round to 32768 and is held at
  // 32767. NaN gives the lower bound.
  for (const Case& c : cases) {
    EXPECT_EQ(pixels_within(c.value, -32768, 32767), c.want) << c.value;
  }
  EXPECT_EQ(pixels_within(0, 1, 32767), 1);
  EXPECT_EQ(pixels_within(-5, 1, 32767), 1);
  EXPECT_EQ(pixels_within(3e9, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()),
            std::numeric_limits<int>::max());
}

}  // namespace
}  // namespace shell::support
