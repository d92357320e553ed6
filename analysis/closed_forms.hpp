// Exact flights under each drag law, from their closed forms: what the models are measured against.
#pragma once

namespace trajectory {

// A flight from launch to landing; times in s, lengths in m, heights from the launch point.
struct exact_flight {
  double flight_time;
  double range;
  double apex_time;
  double apex_x;
  double apex_y;
  double impact_vx = 0;  // the velocity at the landing
  double impact_vy = 0;
};

// Returns the flight under gravity and the drag acceleration k·w on each velocity component w,
// launched from the origin with velocity (V0, U0) and landing at depth H ≥ 0 below it; requires
// k > 0, and U0 > 0 when H = 0. Back at the launch height the flight time comes from the Lambert W
// function (from a series where the drag is light and W loses its digits), polished by Newton
// steps on y(t)/t; from there, or from the start for a launch that does not rise, Newton steps on
// y(t) + H go down to the depth. A launch that does not rise has its apex at the launch point.
exact_flight linear_drag_flight(double V0, double U0, double k, double H = 0);

// Returns the flight under gravity and the drag acceleration k·|w|·w on each velocity component
// w (the components move independently), landing at depth H ≥ 0 below the launch; requires
// k > 0, and U0 > 0 when H = 0.
exact_flight quadratic_drag_flight(double V0, double U0, double k, double H = 0);

}  // namespace trajectory
