// The closed form of motion under gravity and linear drag, written so that it keeps its digits
// however light the drag: shared by trajectory_exact and the exact flights of the analysis.
#pragma once

#include <cmath>

#include "common/launch.hpp"

namespace trajectory {

// Returns (1 − e^−z)/z, which tends to 1 as z → 0; holds for z of either sign. Two terms of its
// series near 0, which also serve z = 0 itself.
inline double f1(double z) { return std::fabs(z) < 1e-8 ? 1 - z / 2 : -std::expm1(-z) / z; }

// Returns (z − (1 − e^−z))/z², which tends to 1/2 as z → 0; holds for z of either sign. A series
// below 1e-3, where the subtraction would cancel most digits.
inline double f2(double z) {
  if (std::fabs(z) < 1e-3) return 0.5 - z / 6 + z * z / 24 - z * z * z / 120;
  return (z + std::expm1(-z)) / (z * z);
}

// The position at time t after a launch from the origin with velocity (V0, U0), under gravity
// and the drag acceleration k·w on each velocity component w:
//   x(t) = V0·t·f1(kt),   y(t) = U0·t·f1(kt) − g·t²·f2(kt).
inline double linear_drag_x(double V0, double k, double t) { return V0 * t * f1(k * t); }
inline double linear_drag_y(double U0, double k, double t) { return U0 * t * f1(k * t) - g * t * t * f2(k * t); }

}  // namespace trajectory
