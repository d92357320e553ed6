#include "analysis/aim.hpp"

#include <boost/math/tools/minima.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

#include "analysis/summary.hpp"
#include "models/registry.hpp"
#include "models/roots.hpp"

namespace trajectory {
namespace {

at_distance at_target(model_kind model, const launch& p, const conditions& c, double distance,
                      double target_height) {
  return visit_model(model,
                     [&]<registered_model M>(M) { return M::height_over(p, c, distance, target_height); });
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
