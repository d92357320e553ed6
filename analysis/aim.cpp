#include "analysis/aim.hpp"

#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analysis/summary.hpp"
#include "common/work_limit.hpp"

namespace trajectory {
namespace {

// Samples of the air model's path per flight: the target height is read off the straight line
// between two of them, within (flight's span / samples)² · curvature / 8 of the path.
constexpr double air_samples = 20000;

// Returns where the line through (x0, y0) and (x1, y1) is at x.
double between(double x0, double y0, double x1, double y1, double x) {
  return x1 == x0 ? y1 : y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// The program's path raised by the launch height H, as summary traces it; from the ground, a
// first point not above it has not flown.
// How far above the target height a path is at the target distance (reached), or by how much its
// landing falls short of that distance (negative).
struct at_distance {
  double over;
  bool reached;
};

template <point_path P>
at_distance program_height_over(const launch& p, double H, double distance, double target_height) {
  if (!flies(p, H)) return {-distance, false};
  P path(p);
  double x0 = 0, y0 = H;
  for (std::int64_t i = 0; i < max_summary_steps; ++i, path.step()) {
    check_work_limit_every(i);
    const double x1 = path.x(), y1 = path.y() + H;
    if (!std::isfinite(x1 + y1)) break;
    const bool landed = !(y1 > 0) && (i > 0 || H > 0);
    if (landed) {
      const double landing = between(y0, x0, y1, x1, 0);
      if (landing < distance) return {landing - distance, false};
    }
    if (x1 >= distance) return {between(x0, y0, x1, y1, distance) - target_height, true};
    if (landed) break;
    x0 = x1;
    y0 = y1;
  }
  return {-distance, false};
}

at_distance air_height_over(const launch& p, const conditions& c, double distance, double target_height) {
  const air_launch a = air_launch_of(p, c);
  const air_flight f = air_flight_of(a, c.tolerance);
  if (f.outcome != air_outcome::flew) return {-distance, false};
  if (f.range < distance) return {f.range - distance, false};
  double x0 = 0, y0 = c.height, at = std::numeric_limits<double>::quiet_NaN();
  auto sample = [&](double, double x, double y) {
    if (std::isnan(at) && x >= distance) at = between(x0, y0, x, y, distance);
    x0 = x;
    y0 = y;
  };
  air_path(a, f.flight_time / air_samples, sample, c.tolerance);
  if (std::isnan(at)) at = between(x0, y0, f.range, 0, distance);
  return {at - target_height, true};
}

// Returns the root of h between a and b, whose values ha and hb have opposite signs.
template <class H>
double root(H h, double a, double b, double ha, double hb) {
  std::uintmax_t iterations = 200;
  const auto found =
      boost::math::tools::toms748_solve(h, a, b, ha, hb, boost::math::tools::eps_tolerance<double>(), iterations);
  const double x = (found.first + found.second) / 2;
  return std::fabs(h(found.first)) < std::fabs(h(x)) ? found.first : x;
}

// The exact model's path is its closed form in continuous time, as its summary has it: the height
// where x(t) reaches the distance, with no interpolation between listed points. A launch whose
// first listed point is not above the ground has no flight at this step, as in its summary.
at_distance exact_height_over(const launch& p, double H, double distance, double target_height) {
  if (!flies(p, H) || !(closed_form_path(p).y() + H > 0)) return {-distance, false};
  const exact_flight f = exact_flight_of(model_kind::exact, p, H);
  if (!std::isfinite(f.range) || !(f.range >= distance)) return {(std::isfinite(f.range) ? f.range : 0) - distance, false};
  const velocity w = launch_velocity(p);
  const double V0 = w.V0, U0 = w.U0, k = drag_constant / p.m;
  const auto short_of = [&](double t) { return linear_drag_x(V0, k, t) - distance; };
  const double t = f.range == distance ? f.flight_time : root(short_of, 0.0, f.flight_time, -distance, f.range - distance);
  return {linear_drag_y(U0, k, t) + H - target_height, true};
}

at_distance at_target(model_kind model, const launch& p, const conditions& c, double distance,
                      double target_height) {
  if (model == model_kind::air) return air_height_over(p, c, distance, target_height);
  if (model == model_kind::exact) return exact_height_over(p, c.height, distance, target_height);
  return with_model(model, [&](auto program) {
    return program_height_over<typename decltype(program)::path>(p, c.height, distance, target_height);
  });
}

}  // namespace

double height_over_target(model_kind model, const launch& p, const conditions& c, double distance,
                          double target_height) {
  return at_target(model, p, c, distance, target_height).over;
}

double lowest_aim_angle(const conditions& c) { return c.height > 0 ? -90.0 : 0.0; }

aim_angles aim_at(model_kind model, const launch& p, const conditions& c, double distance, double target_height) {
  const auto over = [&](double a) {
    return height_over_target(model, {p.v, a, p.st, p.m}, c, distance, target_height);
  };
  // One peak over the angles: the height at the distance (or the range, short of it) rises to the
  // angle that comes highest there and falls beyond it, so each side holds one solution at most.
  const double lowest = lowest_aim_angle(c);
  std::uintmax_t iterations = 200;
  const auto top = boost::math::tools::brent_find_minima([&](double a) { return -over(a); }, lowest, 90.0,
                                                         std::numeric_limits<double>::digits / 2, iterations);
  aim_angles found;
  found.best_angle = top.first;
  const at_distance best = at_target(model, {p.v, top.first, p.st, p.m}, c, distance, target_height);
  if (best.reached) found.highest = target_height + best.over;
  const double peak = -top.second;
  if (!(peak >= 0)) return found;
  const auto aimed = [&](double a) { return aimed_launch{{p.v, a, p.st, p.m}, std::fabs(over(a))}; };
  const double at_low = over(lowest), at_right = over(90);
  if (peak == 0) {
    found.low = aimed(top.first);
    return found;
  }
  if (at_low < 0) found.low = aimed(root(over, lowest, top.first, at_low, peak));
  if (at_right < 0) found.high = aimed(root(over, top.first, 90.0, peak, at_right));
  return found;
}

bool meets_rising(const traced_flight& f, double distance) { return distance < f.apex_x; }

std::optional<aimed_launch> aim_speed(model_kind model, const launch& p, const conditions& c, double distance,
                                      double target_height) {
  const auto over = [&](double v) {
    return height_over_target(model, {v, p.a, p.st, p.m}, c, distance, target_height);
  };
  // Faster reaches further and higher: double the speed until the path passes above the target.
  double slow = 0, fast = 1;
  double at_slow = over(slow), at_fast = over(fast);
  if (at_slow >= 0) return aimed_launch{{slow, p.a, p.st, p.m}, std::fabs(at_slow)};
  while (at_fast < 0) {
    if (fast >= max_aim_speed) return std::nullopt;
    slow = fast;
    at_slow = at_fast;
    fast = std::min(2 * fast, max_aim_speed);
    at_fast = over(fast);
  }
  const double v = root(over, slow, fast, at_slow, at_fast);
  return aimed_launch{{v, p.a, p.st, p.m}, std::fabs(over(v))};
}

}  // namespace trajectory
