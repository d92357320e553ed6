// The flight without drag from a height, in closed form: x = V0·t, y = H + U0·t − g·t²/2. The one
// place these forms are written, for the drag-free model and for the path drawn beside the others.
#pragma once

#include "common/launch.hpp"
#include "models/flight.hpp"

namespace trajectory {

// A launch without drag: the launch velocity as the programs compute it (π as 3.14159, so that the
// drag-free path is the one the programs' models tend to as their drag vanishes), the height it
// starts from and gravity.
struct drag_free_launch {
  double V0;  // m/s, horizontal
  double U0;  // m/s, vertical
  double H;   // m above the ground
  double gravity;  // m/s²
};

// Returns the launch p from height H under gravity.
drag_free_launch drag_free_launch_of(const launch& p, double H, double gravity);

// Returns the height above the launch point at time t.
inline double drag_free_rise(const drag_free_launch& f, double t) { return f.U0 * t - f.gravity * t * t / 2; }

// Returns the height above the ground at time t.
inline double drag_free_height(const drag_free_launch& f, double t) { return drag_free_rise(f, t) + f.H; }

// Returns the time it reaches the ground, the later root of the height: (U0 + √(U0² + 2gH))/g,
// taken as 2H/(√(U0² + 2gH) − U0) for a downward launch, where the first form cancels. NaN
// for a launch from the ground that does not rise.
double drag_free_time(const drag_free_launch& f);

// Returns the time of the highest point: the launch's own for a launch that does not rise.
double drag_free_apex_time(const drag_free_launch& f);

// Returns the flight from launch to landing: times in s, lengths in m, the apex height from the
// launch point, the velocity at the landing (its vertical part −√(U0² + 2gH), the energy's).
exact_flight drag_free_flight_of(const drag_free_launch& f);

}  // namespace trajectory
