#include "models/flight.hpp"

#include <numbers>

namespace trajectory {
namespace detail {

traced_flight finish_flight(double st, std::int64_t i, xy before, xy top, xy after, std::int64_t j,
                            xy prior, xy last, xy now) {
  traced_flight f = ended(flight_outcome::flew, j);
  // Landing: linear between step j − 1 and step j.
  const double share = last.y / (last.y - now.y);
  f.flight_time = (static_cast<double>(j - 1) + share) * st;
  f.range = last.x + share * (now.x - last.x);
  // Velocity at the landing: the slope of the parabola through steps j − 2, j − 1 and j at the
  // landing's time. The chord of the last step alone would be the velocity half a step earlier,
  // off by g·st/2: more than the launch speed for a flight without drag. A landing within the
  // second step keeps the chord: the launch point lies on no parabola of the stepping schemes.
  const bool parabola = j >= 3;
  const double vx = ((now.x - last.x) + (parabola ? (share - 0.5) * (prior.x - 2 * last.x + now.x) : 0)) / st;
  const double vy = ((now.y - last.y) + (parabola ? (share - 0.5) * (prior.y - 2 * last.y + now.y) : 0)) / st;
  f.impact_speed = std::hypot(vx, vy);
  f.impact_angle = std::atan2(-vy, std::fabs(vx)) * 180 / std::numbers::pi;

  // Apex: the vertex of the parabola through the three points, u steps from the highest one. A
  // top at the first point is left as it is: the launch point before it lies on no parabola of
  // the stepping schemes, whose first step has no gravity.
  const double curvature = before.y - 2 * top.y + after.y;
  const double u = curvature < 0 && i > 1 ? (before.y - after.y) / (2 * curvature) : 0.0;
  f.apex_time = (static_cast<double>(i) + u) * st;
  f.apex_y = top.y + u * (after.y - before.y) / 2 + u * u * curvature / 2;
  f.apex_x = top.x + u * (after.x - before.x) / 2 + u * u * (before.x - 2 * top.x + after.x) / 2;
  return f;
}

}  // namespace detail

}  // namespace trajectory
