// The launch: its four parameters, the constants of the physics, and the step count they give.
#pragma once

#include <cmath>
#include <cstdint>

namespace trajectory {

// The 3.14159 is part of the programs' arithmetic: step counts and digits depend on it.
inline constexpr double pi = 3.14159;
inline constexpr double g = 9.8;
// The drag coefficient is drag_constant/m (1/m), except in the stepping programs' first step,
// whose drag form takes first_step_drag_constant/m: the programs' own arithmetic.
inline constexpr double drag_constant = 0.001;
inline constexpr double first_step_drag_constant = 0.01;

struct launch {
  double v = 0;   // speed
  double a = 0;   // angle above the horizontal, degrees
  double st = 0;  // time step
  double m = 0;   // mass
};

// Returns the launch angle in radians.
inline double theta(double a) { return a * pi / 180; }

// The launch velocity's components, horizontal V0 and vertical U0, as the programs compute them.
struct velocity {
  double V0, U0;
};
inline velocity launch_velocity(const launch& p) { return {std::cos(theta(p.a)) * p.v, std::sin(theta(p.a)) * p.v}; }

// Returns 2·t/st truncated toward zero, t being the drag-free time to the top of the flight.
// A quotient that is not finite or does not fit 32 bits gives INT32_MIN (no steps at all).
std::int32_t step_count(const launch& p);

}  // namespace trajectory
