// Exact flights under each drag law, from their closed forms: what the models are measured against.
#pragma once

namespace trajectory {

// A flight from launch to landing (back at height 0); times in s, lengths in m.
struct exact_flight {
  double flight_time;
  double range;
  double apex_time;
  double apex_x;
  double apex_y;
};

// Returns the flight under gravity and the drag acceleration k·w on each velocity component w,
// launched from the origin with velocity (V0, U0); requires U0 > 0 and k > 0. The flight time
// comes from the Lambert W function (from a series where the drag is light and W loses its
// digits), polished by Newton steps on y(t)/t.
exact_flight linear_drag_flight(double V0, double U0, double k);

// Returns the flight under gravity and the drag acceleration k·|w|·w on each velocity component
// w (the components move independently); requires U0 > 0 and k > 0.
exact_flight quadratic_drag_flight(double V0, double U0, double k);

}  // namespace trajectory
