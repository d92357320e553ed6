// The exact flight under gravity and quadratic drag on each velocity component, from launch to
// landing: the reference the quadratic model is measured against.
#pragma once

#include "models/flight.hpp"

namespace trajectory {

// Returns the flight under gravity and the drag acceleration k·|w|·w on each velocity component
// w (the components move independently), landing at depth H ≥ 0 below the launch; requires
// k > 0, and U0 > 0 when H = 0.
exact_flight quadratic_drag_flight(double V0, double U0, double k, double H = 0);

}  // namespace trajectory
