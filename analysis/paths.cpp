#include "analysis/paths.hpp"

#include <algorithm>
#include <cmath>

#include "models/air/air.hpp"
#include "common/work_limit.hpp"

namespace trajectory {
namespace {

// Returns k such that every k-th of count points makes at most most of them (one at least).
std::int64_t thinning(std::int64_t count, std::int64_t most) {
  if (most <= 0) return std::max<std::int64_t>(count, 1) + 1;  // none of them
  return std::max<std::int64_t>(1, (count + most - 1) / most);
}

// The model's own points, every k-th of them, between the launch point and the landing.
template <point_path P>
void add_stepped_points(const launch& p, double H, const traced_flight& f, std::int64_t most,
                        std::vector<path_point>& points) {
  const std::int64_t every = thinning(f.steps - 1, most);
  P path(p);
  for (std::int64_t i = 1; i < f.steps; ++i, path.step()) {
    check_work_limit_every(i);
    if (i % every == 0) points.push_back({path.x(), path.y() + H});
  }
}

void add_air_points(const launch& p, const conditions& c, const traced_flight& f, std::int64_t most,
                    std::vector<path_point>& points) {
  const std::int64_t every = thinning(air_path_points(f.flight_time, p.st), most);
  std::int64_t i = 0;
  auto add = [&](double, double x, double y) {
    if (++i % every == 0) points.push_back({x, y});
  };
  air_path(air_launch_of(p, c), p.st, add, c.tolerance);
}

}  // namespace

std::vector<path_point> drawn_path(const summary& s, const conditions& c, std::int64_t most) {
  if (s.flight.outcome != flight_outcome::flew) return {};
  std::vector<path_point> points{{0, c.height}};
  const std::int64_t between = std::max<std::int64_t>(most, 2) - 2;  // beside the launch and the landing
  if (s.model == model_kind::air) {
    add_air_points(s.p, c, s.flight, between, points);
  } else {
    with_model(s.model, [&](auto program) {
      add_stepped_points<typename decltype(program)::path>(s.p, c.height, s.flight, between, points);
    });
  }
  points.push_back({s.flight.range, 0});
  return points;
}

std::optional<drag_free_flight> drag_free_path(const launch& p, double H, int count, double gravity) {
  const double V0 = std::cos(theta(p.a)) * p.v;
  const double U0 = std::sin(theta(p.a)) * p.v;
  if (!(U0 > 0 || H > 0) || V0 == 0) return std::nullopt;
  // T = (U0 + √(U0² + 2gH))/g; from the ground, 2·U0/g.
  const double T = H == 0 ? 2 * U0 / gravity : (U0 + std::sqrt(U0 * U0 + 2 * gravity * H)) / gravity;
  drag_free_flight f;
  for (int j = 0; j <= count; ++j) {
    const double t = T * j / count;
    f.points.push_back({V0 * t, U0 * t - gravity * t * t / 2 + H});
  }
  const double apex_time = std::max(0.0, U0 / gravity);
  f.apex = {V0 * apex_time, U0 * apex_time - gravity * apex_time * apex_time / 2 + H};
  f.range = V0 * T;
  return f;
}

}  // namespace trajectory
