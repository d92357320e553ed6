#include "models/drag_free/model.hpp"

#include <cmath>
#include <numbers>

#include "common/work_limit.hpp"

namespace trajectory {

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
  s.points = listed_points(e.flight_time, p.st);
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
  const double step = listing_step(s.flight.flight_time, s.p.st);
  const std::int64_t count = listed_points(s.flight.flight_time, s.p.st);
  const std::int64_t every = thinning(count, most);
  for (std::int64_t n = 1; n <= count / every; ++n) {
    check_work_limit_every(n);
    const double t = static_cast<double>(n * every) * step;
    points.push_back({f.V0 * t, drag_free_height(f, t), t});
  }
}

}  // namespace trajectory
