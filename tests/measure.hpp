// Error measures of the programs' flight paths, computed in full double precision.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "tests/analytic.hpp"
#include "models/exact/closed_form.hpp"
#include "common/launch.hpp"
#include "models/linear/linear_drag.hpp"
#include "models/quadratic/quadratic_drag.hpp"
#include "tests/recorder.hpp"
#include "common/stepping.hpp"

// Returns the points a program lists for p, as doubles.
template <class Compute>
std::vector<recorded_point> flight_path(const trajectory::launch& p, Compute compute) {
  recorder out;
  compute(p, out);
  return out.points;
}

// Returns the largest distance between trajectory_linear and trajectory_exact over the lines
// they share. Line L of both listings belongs to the time (L + 1)·st.
inline double linear_vs_exact(const trajectory::launch& p) {
  const auto stepped = flight_path(p, trajectory::stepping<trajectory::linear_drag>{});
  const auto exact = flight_path(p, trajectory::closed_form{});
  double largest = 0;
  for (std::size_t l = 0; l < std::min(stepped.size(), exact.size()); ++l) {
    largest = std::max(largest, std::hypot(stepped[l].x - exact[l].x, stepped[l].y - exact[l].y));
  }
  return largest;
}

// Returns the largest height error of trajectory_quadratic for a vertical launch (angle 90)
// against the analytic solution. Line L belongs to the time (L + 1)·st.
inline double vertical_quadratic_error(double v, double st, double m) {
  const trajectory::launch p{v, 90, st, m};
  const auto path = flight_path(p, trajectory::stepping<trajectory::quadratic_drag>{});
  const double w0 = std::sin(trajectory::theta(90)) * v;
  double largest = 0;
  for (std::size_t l = 0; l < path.size(); ++l) {
    const double t = static_cast<double>(l + 1) * st;
    largest = std::max(largest, std::fabs(path[l].y - vertical_quadratic_height(w0, 0.001 / m, t)));
  }
  return largest;
}
