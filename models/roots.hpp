// A root between two points where a function's values have opposite signs, for the models and the
// searches that aim a launch.
#pragma once

#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>

namespace trajectory {

// Returns the root of h between a and b, whose values ha and hb have opposite signs.
template <class H>
double root(H h, double a, double b, double ha, double hb) {
  std::uintmax_t iterations = 200;
  const auto found =
      boost::math::tools::toms748_solve(h, a, b, ha, hb, boost::math::tools::eps_tolerance<double>(), iterations);
  const double x = (found.first + found.second) / 2;
  return std::fabs(h(found.first)) < std::fabs(h(x)) ? found.first : x;
}

}  // namespace trajectory
