#pragma once

// Whole pixels from numbers pages send. A page may send any double (1e10,
// -1e300, Infinity is refused by JSON but huge values are not); converting a
// double outside the range of int is undefined behaviour, so every such
// number passes through here on its way to a window system.

#include <cmath>

namespace shell::support {

// Rounded to the nearest whole number, held within [low, high]; NaN is low.
inline int pixels_within(double value, int low, int high) {
  if (std::isnan(value)) return low;
  const double rounded = std::round(value);
  if (rounded <= double(low)) return low;
  if (rounded >= double(high)) return high;
  return int(rounded);
}

}  // namespace shell::support
