// The closed-form flight path under gravity and linear drag, evaluated at each step's time.
#pragma once

#include <cmath>
#include <cstdint>

#include "launch.hpp"
#include "model.hpp"

namespace trajectory {

struct closed_form {
  // Lists the points at the times st … (n − 1)·st. The expressions keep their evaluation order
  // (m / 0.001 as a division, products from left to right) so the digits are reproducible.
  template <point_listing Listing>
  void operator()(const launch& p, Listing& out) const {
    const double st = p.st;
    const double m = p.m;
    const std::int32_t n = step_count(p);
    const double V0 = std::cos(theta(p.a)) * p.v;
    const double U0 = std::sin(theta(p.a)) * p.v;
    out.open();
    for (std::int32_t i = 1; i < n; ++i) {
      const double e = std::exp(-0.001 / m * i * st);  // one exponential serves both coordinates
      const double Y = (1 - e) * ((m / 0.001) * (U0 + (m / 0.001) * g)) - (m / 0.001) * g * i * st;
      const double X = (1 - e) * (V0 * (m / 0.001));
      out.point(X, Y);
    }
  }
};
static_assert(flight_model<closed_form>);

}  // namespace trajectory
