#include "models/exact/model.hpp"

#include <cmath>
#include <numbers>

#include "common/work_limit.hpp"
#include "models/program_paths.hpp"
#include "models/roots.hpp"

namespace trajectory {

summary exact_model::summarize(const launch& p, const conditions& c) {
  summary s{info.kind, p, closed_form::listed_points(p), {}, 0};
  if (!flies(p, c.height)) return s;
  // No point of the program's enters: a step longer than the flight answers as any other.
  const exact_flight f = reference(p, c.height);
  const double points = std::floor(f.flight_time / p.st) + 1;  // up to the first one on or below the ground
  if (!std::isfinite(f.flight_time + f.range + f.apex_x + f.apex_y + f.impact_vx + f.impact_vy)) {
    s.flight = detail::ended(flight_outcome::unstable, 0);
    return s;
  }
  if (!(points < 9e18)) {
    // The answers stand, but the program's points at this step pass any count.
    s.flight = detail::ended(flight_outcome::step_bound, 0);
    return s;
  }
  s.flight = {flight_outcome::flew,
              static_cast<std::int64_t>(points),
              f.flight_time,
              f.range,
              f.apex_x,
              f.apex_y + c.height,
              f.apex_time,
              std::hypot(f.impact_vx, f.impact_vy),
              std::atan2(-f.impact_vy, std::fabs(f.impact_vx)) * 180 / std::numbers::pi};
  return s;
}

double exact_model::best_range(const launch& p, const conditions& c) {
  const summary s = summarize(p, c);
  return s.flight.outcome == flight_outcome::flew ? s.flight.range : 0.0;
}

at_distance exact_model::height_over(const launch& p, const conditions& c, double distance, double target_height) {
  const double H = c.height;
  if (!flies(p, H)) return {-distance, false};
  const exact_flight f = reference(p, H);
  if (!std::isfinite(f.range) || !(f.range >= distance)) return {(std::isfinite(f.range) ? f.range : 0) - distance, false};
  const velocity w = launch_velocity(p);
  const double V0 = w.V0, U0 = w.U0, k = drag_constant / p.m;
  const auto short_of = [&](double t) { return linear_drag_x(V0, k, t) - distance; };
  const double t = f.range == distance ? f.flight_time : root(short_of, 0.0, f.flight_time, -distance, f.range - distance);
  return {linear_drag_y(U0, k, t) + H - target_height, true};
}

void exact_model::add_points(const summary& s, const conditions& c, std::int64_t most,
                             std::vector<path_point>& points) {
  // Only the points kept are computed, each at its own index: a drawing at any step ends at once.
  const std::int64_t every = thinning(s.flight.steps - 1, most);
  closed_form_path path(s.p);
  for (std::int64_t n = 1; n <= (s.flight.steps - 1) / every; ++n) {
    check_work_limit_every(n);
    const std::int64_t i = n * every;
    path.seek(i);
    points.push_back({path.x(), path.y() + c.height, static_cast<double>(i) * s.p.st});
  }
}

}  // namespace trajectory
