// What a launch meets beside its four numbers: the height it starts from, and for the air model
// the wind, the air, the ball and gravity. Every subcommand passes these along with the launch.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

#include "common/launch.hpp"
#include "models/air/aero.hpp"
#include "models/air/air.hpp"
#include "models/air/atmosphere.hpp"
#include "models/air/drag_curve.hpp"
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

  // Beside the wind along the shot, a wind across it: x is downrange, y up, z to the right as
  // seen from behind the launch.
  double crosswind = 0;  // m/s, positive blows toward +z (to the right)

  // Spin and its lift (Magnus). NaN or 0 spin: the ball does not spin, and nothing below applies.
  double spin = std::numeric_limits<double>::quiet_NaN();  // rpm, positive backspin
  double spin_axis = 0;  // degrees (−90 … 90), the axis's tilt about the launch direction;
                         // positive curves the ball right
  double spin_decay = std::numeric_limits<double>::quiet_NaN();  // s, the spin's time constant;
                                                                 // NaN: the ball's own, ∞: none
  double lift_coefficient = std::numeric_limits<double>::quiet_NaN();  // C_L as a constant; NaN:
                                                                       // the ball's fit of the spin factor
  // The ball of the table, when one was named: its fits of C_d and C_L and its spin's decay.
  std::optional<ball> object{};
  // A drag coefficient given as a number (--cd) is constant, whatever the speed and the spin.
  bool drag_coefficient_given = false;
  // C_d against Mach or Reynolds number, from a file; none: the ball's own, or the constant.
  std::shared_ptr<const drag_curve> drag_table{};

  // The ground's air; NaN each: not given. With any of them, density and the speed of sound
  // follow the International Standard Atmosphere along the flight; without, air_density throughout.
  double altitude = std::numeric_limits<double>::quiet_NaN();     // m above sea level
  double temperature = std::numeric_limits<double>::quiet_NaN();  // °C
  double pressure = std::numeric_limits<double>::quiet_NaN();     // hPa
  double humidity = std::numeric_limits<double>::quiet_NaN();     // percent, relative
};

// Puts the ball's drag coefficient, cross-section and fits into the conditions.
inline void carry_ball(conditions& c, const ball& b) {
  c.object = b;
  c.drag_coefficient = b.drag_coefficient;
  c.area = ball_area(b.diameter);
}

// Returns the conditions of the ball in still air at sea level.
inline conditions ball_conditions(const ball& b) {
  conditions c;
  carry_ball(c, b);
  return c;
}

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

// Returns the ground's air when any of its altitude, temperature, pressure or humidity is given:
// the ISA's at the altitude (sea level if none), with the ones given in its place.
inline std::optional<ground_air> ground_air_of(const conditions& c) {
  if (std::isnan(c.altitude) && std::isnan(c.temperature) && std::isnan(c.pressure) && std::isnan(c.humidity)) {
    return std::nullopt;
  }
  ground_air ground = isa_ground(std::isnan(c.altitude) ? 0.0 : c.altitude);
  if (!std::isnan(c.temperature)) ground.temperature = c.temperature + 273.15;
  if (!std::isnan(c.pressure)) ground.pressure = c.pressure * 100;
  if (!std::isnan(c.humidity)) ground.humidity = c.humidity / 100;
  return ground;
}

// Returns the launch point's height above sea level where the ground's air follows the standard
// atmosphere: the ground's altitude (sea level unless given) plus the launch height; NaN without it.
inline double atmosphere_launch_altitude(const conditions& c) {
  if (!ground_air_of(c)) return std::numeric_limits<double>::quiet_NaN();
  return (std::isnan(c.altitude) ? 0.0 : c.altitude) + c.height;
}

// Returns the drag curve that replaces the constant C_d: the one given, else the ball's own
// against Mach number unless a C_d was given as a number; none.
inline std::shared_ptr<const drag_curve> drag_curve_of(const conditions& c) {
  if (c.drag_table) return c.drag_table;
  if (!c.object || c.object->mach_drag.empty() || c.drag_coefficient_given) return nullptr;
  return std::make_shared<const drag_curve>(
      drag_curve{drag_curve::variable::mach, {c.object->mach_drag.begin(), c.object->mach_drag.end()}});
}

// Returns what the air does to the body beyond a constant drag factor, or none when it does
// nothing more: then the flight is, to the last bit, the flight of the constant drag factor.
// The ball's fits of its spin apply when it spins: without spin a ball keeps its table's C_d. A C_d
// given as a number stays constant whatever the spin. Lift, a fit's C_d and a drag curve need the
// body's size: without one (the quadratic model's drag_constant/m) they do not apply.
inline std::shared_ptr<const air_aero> air_aero_of(double m, const conditions& c) {
  std::optional<ground_air> ground = ground_air_of(c);
  std::shared_ptr<const drag_curve> curve = drag_curve_of(c);
  // A spin of 0 is no spin: the ball's table C_d, not its fit's at a spin factor of 0.
  const bool spinning = !std::isnan(c.spin) && c.spin != 0;
  if (!ground && !curve && !spinning) return nullptr;
  air_aero a;
  if (!std::isnan(c.area)) {
    a.half_area_per_mass = c.area / (2 * m);
    a.radius = std::sqrt(c.area / std::numbers::pi);
  }
  a.reference_density = c.air_density;
  a.drag_table = std::move(curve);
  a.ground = ground;
  if (!spinning) return std::make_shared<const air_aero>(std::move(a));
  if (c.object) a.fit = c.object->fit;
  a.spin_drag = c.object && !c.drag_coefficient_given && !std::isnan(fitted_drag_coefficient(a.fit, 0));
  a.spin = c.spin * 2 * std::numbers::pi / 60;
  a.spin_axis = c.spin_axis;
  a.spin_decay = !std::isnan(c.spin_decay) ? c.spin_decay : c.object ? c.object->spin_decay : no_decay;
  a.lift_coefficient = c.lift_coefficient;
  return std::make_shared<const air_aero>(std::move(a));
}

// Returns the C_d the air model flies p with at its launch: where the ball's fit of its spin
// applies (a spinning ball of the table, with neither a C_d as a number nor a drag curve), the fit's
// at the spin factor r·|ω|/|v_r| of the launch, v_r its velocity through the air; else the
// conditions' own (a drag curve's first, which stands for it).
inline double launch_drag_coefficient(const launch& p, const conditions& c) {
  const std::shared_ptr<const air_aero> aero = air_aero_of(p.m, c);
  if (!aero || !aero->spin_drag || aero->drag_table || !std::isfinite(aero->half_area_per_mass)) {
    return c.drag_coefficient;
  }
  const air_launch a = air_launch_at(p.v, p.a, c.height, 0, c.wind);
  const double rx = a.vx - c.wind, ry = a.vy, rz = -c.crosswind;
  const double through_air = std::sqrt(rx * rx + ry * ry + rz * rz);  // as the flight's forces take it
  const double spin_factor = through_air > 0 ? aero->radius * std::fabs(aero->spin) / through_air : 0.0;
  return fitted_drag_coefficient(aero->fit, spin_factor);
}

// Returns the air model's launch for p under c. The angle is turned with the true π: the air
// model has no program whose digits depend on 3.14159.
inline air_launch air_launch_of(const launch& p, const conditions& c) {
  air_launch a = air_launch_at(p.v, p.a, c.height, air_drag_factor(p.m, c), c.wind);
  a.gravity = c.gravity;
  a.crosswind = c.crosswind;
  a.aero = air_aero_of(p.m, c);
  return a;
}

}  // namespace trajectory
