// What a launch meets beside its four numbers: the height it starts from, and for the air model
// the wind, the air, the ball and gravity. Every subcommand passes these along with the launch.
#pragma once

#include <cmath>
#include <limits>

#include "common/launch.hpp"
#include "models/air/air.hpp"
#include "models/air/objects.hpp"

namespace trajectory {

struct conditions {
  double height = 0;  // m above the ground, where the launch starts
  double wind = 0;    // m/s, positive along the shot
  double gravity = g;  // m/s²
  double air_density = sea_level_air_density;  // kg/m³
  // The body's drag coefficient and cross-section (m²); without both the drag factor is the
  // quadratic model's, drag_constant/m.
  double drag_coefficient = std::numeric_limits<double>::quiet_NaN();
  double area = std::numeric_limits<double>::quiet_NaN();
  double tolerance = default_air_tolerance;  // of the air model's integration
};

// A launch and what it meets.
struct shot {
  launch p;
  conditions c;
};

// Returns the air model's drag factor k (1/m) for mass m under the conditions.
inline double air_drag_factor(double m, const conditions& c) {
  if (std::isnan(c.drag_coefficient) || std::isnan(c.area)) return default_drag_factor(m);
  return drag_factor(c.air_density, c.drag_coefficient, c.area, m);
}

// Returns the air model's launch for p under c. The angle is turned with the true π: the air
// model has no program whose digits depend on 3.14159.
inline air_launch air_launch_of(const launch& p, const conditions& c) {
  air_launch a = air_launch_at(p.v, p.a, c.height, air_drag_factor(p.m, c), c.wind);
  a.gravity = c.gravity;
  return a;
}

}  // namespace trajectory
