#include "analysis/paths.hpp"

#include <algorithm>
#include <cmath>

#include "models/drag_free/drag_free.hpp"
#include "models/registry.hpp"

namespace trajectory {

std::vector<path_point> drawn_path(const summary& s, const conditions& c, std::int64_t most) {
  if (s.flight.outcome != flight_outcome::flew) return {};
  std::vector<path_point> points{{0, c.height, 0}};
  const std::int64_t inner = std::max<std::int64_t>(most, 2) - 2;  // beside the launch and the landing
  visit_model(s.model, [&]<registered_model M>(M) { M::add_points(s, c, inner, points); });
  points.push_back({s.flight.range, 0, s.flight.flight_time, s.flight.drift});
  return points;
}

std::optional<drag_free_flight> drag_free_path(const launch& p, double H, int count, double gravity) {
  // The drag-free model's own closed form, so that the path drawn is the one it answers with.
  const drag_free_launch launched = drag_free_launch_of(p, H, gravity);
  if (!(launched.U0 > 0 || H > 0) || launched.V0 == 0) return std::nullopt;
  const exact_flight flown = drag_free_flight_of(launched);
  const double T = flown.flight_time;
  drag_free_flight f;
  for (int j = 0; j <= count; ++j) {
    const double t = T * j / count;
    f.points.push_back({launched.V0 * t, drag_free_height(launched, t), t});
  }
  f.apex = {flown.apex_x, drag_free_height(launched, flown.apex_time), flown.apex_time};
  f.range = flown.range;
  return f;
}

}  // namespace trajectory
