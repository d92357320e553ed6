// Linear air drag: each velocity component is slowed in proportion to itself, so the drag always
// opposes the motion.
#pragma once

#include "common/model.hpp"

namespace trajectory {

struct linear_drag {
  // The first step takes the launch component as it is; no angle factor is needed.
  static double first(double c, double w0, double /*trig*/) { return c * w0; }
  static double later(double c, double w) { return c * w; }
};
static_assert(drag_law<linear_drag>);

}  // namespace trajectory
