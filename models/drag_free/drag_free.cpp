#include "models/drag_free/drag_free.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trajectory {

drag_free_launch drag_free_launch_of(const launch& p, double H, double gravity) {
  const velocity w = launch_velocity(p);
  return {w.V0, w.U0, H, gravity};
}

double drag_free_time(const drag_free_launch& f) {
  if (f.H == 0) return f.U0 > 0 ? 2 * f.U0 / f.gravity : std::numeric_limits<double>::quiet_NaN();
  const double fall = std::sqrt(f.U0 * f.U0 + 2 * f.gravity * f.H);
  return f.U0 >= 0 ? (f.U0 + fall) / f.gravity : 2 * f.H / (fall - f.U0);
}

double drag_free_apex_time(const drag_free_launch& f) { return std::max(0.0, f.U0 / f.gravity); }

exact_flight drag_free_flight_of(const drag_free_launch& f) {
  const double T = drag_free_time(f);
  const double apex_time = drag_free_apex_time(f);
  return {T,
          f.V0 * T,
          apex_time,
          f.V0 * apex_time,
          drag_free_rise(f, apex_time),
          f.V0,
          -std::sqrt(f.U0 * f.U0 + 2 * f.gravity * f.H)};
}

}  // namespace trajectory
