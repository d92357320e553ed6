#include "analysis/summary.hpp"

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

exact_flight exact_flight_of(model_kind model, const launch& p, double H) {
  const auto [V0, U0] = launch_velocity(p);
  const double k = drag_constant / p.m;
  return model == model_kind::quadratic ? quadratic_drag_flight(V0, U0, k, H) : linear_drag_flight(V0, U0, k, H);
}

namespace {

// Returns the air model's summary: its answers come from the integration alone, and STEP only
// spaces the points it lists.
summary summarize_air(const launch& p, const conditions& c) {
  summary s{model_kind::air, p, 0, {}, 0};
  if (!flies(p, c.height)) return s;  // no flight, as for the other models
  const air_launch a = air_launch_of(p, c);
  const air_flight f = air_flight_of(a, c.tolerance);
  s.flight.steps = f.evaluations;
  if (f.outcome != air_outcome::flew) {
    s.flight.outcome = f.outcome == air_outcome::no_answer ? flight_outcome::evaluation_bound
                                                           : flight_outcome::computation_failed;
    return s;
  }
  s.flight = {flight_outcome::flew, f.evaluations, f.flight_time, f.range, f.apex_x, f.apex_y, f.apex_time,
              f.impact_speed, f.impact_angle};
  s.points = air_path_points(f.flight_time, p.st);
  s.range_error = air_range_error(a, c.tolerance);
  return s;
}

// Returns the exact model's summary: where its closed form itself reaches the ground and tops out,
// in continuous time, so that no step's interpolation enters the answer. As for the listing, a
// flight whose first point (time st) is not above the ground has none at this step.
summary summarize_exact(const launch& p, const conditions& c) {
  summary s{model_kind::exact, p, closed_form::listed_points(p), {}, 0};
  if (!flies(p, c.height)) return s;
  const double first_y = closed_form_path(p).y() + c.height;
  if (!std::isfinite(first_y)) {
    s.flight = detail::ended(flight_outcome::unstable, 1);
    return s;
  }
  if (!(first_y > 0)) {
    s.flight = detail::ended(flight_outcome::grounded, 1);
    return s;
  }
  const exact_flight f = exact_flight_of(model_kind::exact, p, c.height);
  const double points = std::floor(f.flight_time / p.st) + 1;  // up to the first one on or below the ground
  if (!std::isfinite(f.flight_time + f.range + f.apex_x + f.apex_y + f.impact_vx + f.impact_vy) ||
      !(points < 9e18)) {
    s.flight = detail::ended(flight_outcome::unstable, 0);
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

}  // namespace

summary summarize(model_kind model, const launch& p, const conditions& c) {
  if (model == model_kind::air) return summarize_air(p, c);
  if (model == model_kind::exact) return summarize_exact(p, c);
  summary s{model, p, 0, {}, 0};
  const bool flying = flies(p, c.height);
  with_model(model, [&](auto program) {
    using program_type = decltype(program);
    s.points = program_type::listed_points(p);
    if (flying) s.flight = trace_flight<typename program_type::path>(p, c.height);
  });
  if (flying && s.flight.outcome == flight_outcome::no_flight) s.flight.outcome = flight_outcome::grounded;
  if (s.flight.outcome == flight_outcome::flew) {
    s.range_error = s.flight.range - exact_flight_of(model, p, c.height).range;
  }
  return s;
}

}  // namespace trajectory
