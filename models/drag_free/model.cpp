#include "models/drag_free/model.hpp"

#include <cmath>
#include <numbers>

#include "common/work_limit.hpp"

namespace trajectory {
namespace {

// Returns how many points STEP apart come after the launch and before the landing at time T, as
// the air model counts its own; 0 for a count that is not a number.
std::int64_t points_before(double T, double st) {
  const double count = std::floor(T / st);
  if (!(count >= 0)) return 0;
  // The largest double below 2^63 fits; anything above is far more than a listing can hold.
  constexpr double most = 9223372036854774784.0;
  return count <= most ? static_cast<std::int64_t>(count) : static_cast<std::int64_t>(most);
}

}  // namespace

exact_flight drag_free_model::reference(const launch& p, const conditions& c) {
  return drag_free_flight_of(drag_free_launch_of(p, c.height, c.gravity));
}

summary drag_free_model::summarize(const launch& p, const conditions& c) {
  summary s{info.kind, p, 0, {}, 0};
  if (!flies(p, c.height)) return s;  // no flight, as for the other models
  const drag_free_launch f = drag_free_launch_of(p, c.height, c.gravity);
  if (c.height == 0 && !(f.U0 > 0)) return s;  // a speed so small that its rise rounds to nothing
  const exact_flight e = drag_free_flight_of(f);
  const double impact_speed = std::hypot(e.impact_vx, e.impact_vy);
  if (!std::isfinite(e.flight_time + e.range + e.apex_x + e.apex_y + impact_speed)) {
    s.flight = detail::ended(flight_outcome::unstable, 0);
    return s;
  }
  s.points = points_before(e.flight_time, p.st);
  s.flight = {flight_outcome::flew,
              s.points,
              e.flight_time,
              e.range,
              e.apex_x,
              drag_free_height(f, e.apex_time),
              e.apex_time,
              impact_speed,
              std::atan2(-e.impact_vy, std::fabs(e.impact_vx)) * 180 / std::numbers::pi};
  return s;
}

double drag_free_model::best_range(const launch& p, const conditions& c) {
  const summary s = summarize(p, c);
  return s.flight.outcome == flight_outcome::flew ? s.flight.range : 0.0;
}

at_distance drag_free_model::height_over(const launch& p, const conditions& c, double distance,
                                         double target_height) {
  const summary s = summarize(p, c);
  if (s.flight.outcome != flight_outcome::flew) return {-distance, false};
  if (!(s.flight.range >= distance)) return {s.flight.range - distance, false};
  const drag_free_launch f = drag_free_launch_of(p, c.height, c.gravity);
  return {drag_free_height(f, distance / f.V0) - target_height, true};
}

void drag_free_model::add_points(const summary& s, const conditions& c, std::int64_t most,
                                 std::vector<path_point>& points) {
  const drag_free_launch f = drag_free_launch_of(s.p, c.height, c.gravity);
  const std::int64_t count = points_before(s.flight.flight_time, s.p.st);
  const std::int64_t every = thinning(count, most);
  for (std::int64_t i = every, n = 1; i <= count; i += every, ++n) {
    check_work_limit_every(n);
    const double t = static_cast<double>(i) * s.p.st;
    points.push_back({f.V0 * t, drag_free_height(f, t), t});
  }
}

}  // namespace trajectory
