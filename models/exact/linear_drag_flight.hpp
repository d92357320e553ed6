// The exact flight under gravity and linear drag, from launch to landing: the exact model's
// summary, and the reference the linear model is measured against.
#pragma once

#include "models/flight.hpp"

namespace trajectory {

// Returns the flight under gravity and the drag acceleration k·w on each velocity component w,
// launched from the origin with velocity (V0, U0) and landing at depth H ≥ 0 below it; requires
// k > 0, and U0 > 0 when H = 0. Back at the launch height the flight time comes from the Lambert W
// function (from a series where the drag is light and W loses its digits), polished by Newton
// steps on y(t)/t; from there, or from the start for a launch that does not rise, Newton steps on
// y(t) + H go down to the depth. A launch that does not rise has its apex at the launch point.
exact_flight linear_drag_flight(double V0, double U0, double k, double H = 0);

}  // namespace trajectory
