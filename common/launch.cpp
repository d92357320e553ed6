#include "common/launch.hpp"

#include <cmath>
#include <limits>

namespace trajectory {

std::int32_t step_count(const launch& p) {
  const double t = (p.v / g) * std::sin(theta(p.a));
  const double q = 2 * t / p.st;
  // The range test is written so that a not-a-number fails it too.
  if (!(q > -2147483649.0 && q < 2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(q);
}

}  // namespace trajectory
