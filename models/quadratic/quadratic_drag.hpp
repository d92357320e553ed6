// Quadratic air drag: each velocity component is slowed in proportion to its square.
#pragma once

#include <cmath>

#include "common/model.hpp"

namespace trajectory {

struct quadratic_drag {
  // The first step drags along the launch direction with the square of the speed, written as
  // c·w0·w0 / (cos θ or sin θ). Where that factor is exactly 0 the component is 0 as well and the
  // term's limit, 0, replaces the 0/0.
  static double first(double c, double w0, double trig) { return trig == 0 ? 0.0 : c * w0 * w0 / trig; }
  // |w|·w keeps the drag against the motion when a component turns negative (falling, backward).
  static double later(double c, double w) { return c * std::fabs(w) * w; }
};
static_assert(drag_law<quadratic_drag>);

}  // namespace trajectory
