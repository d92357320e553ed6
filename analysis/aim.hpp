// The launch angle, or speed, that puts a path through a target.
#pragma once

#include <limits>
#include <optional>
#include <vector>

#include "analysis/summary.hpp"
#include "models/conditions.hpp"
#include "models/registry.hpp"

namespace trajectory {

// How far below (negative) or above the target height a path is where it first reaches the
// target distance; where it lands short, its landing's shortfall (range − distance, negative), so
// that the measure runs on without a jump as the path comes to reach the target.
double height_over_target(model_kind model, const launch& p, const conditions& c, double distance,
                          double target_height);

// A launch that passes through the target, and how far (m, vertically) from it its path passes.
struct aimed_launch {
  launch p;
  double miss;
};

// The angles aim finds for one model: low and high (either may be missing), or, when the target
// is out of reach, the angle that comes nearest to it and, when paths reach the distance at all,
// how high the highest of them is there: the limit a raised target meets.
struct aim_angles {
  std::optional<aimed_launch> low, high;
  double best_angle = 0;  // the angle whose path comes highest at the target distance
  double highest = std::numeric_limits<double>::quiet_NaN();  // m above the ground, at best_angle
};

// Returns the lowest angle aim tries (degrees): straight down (-90) from a height, the horizontal
// from the ground.
double lowest_aim_angle(const conditions& c);

// Returns the low and the high angle (degrees, lowest_aim_angle to 90) at which the model's path
// at speed p.v (p.a ignored) passes within 1 mm of (distance, target_height); requires
// distance > 0. From a height the low one may point below the horizontal.
aim_angles aim_at(model_kind model, const launch& p, const conditions& c, double distance, double target_height);

// Returns the speed at which the path at angle p.a (p.v ignored) passes within 1 mm of the target,
// or nothing when no speed up to max_aim_speed does.
inline constexpr double max_aim_speed = 1e5;
std::optional<aimed_launch> aim_speed(model_kind model, const launch& p, const conditions& c, double distance,
                                      double target_height);

// Returns true when the flight reaches the distance on its way up, before its apex; false when it
// meets it falling, as a ball dropping into a basket must.
bool meets_rising(const traced_flight& f, double distance);

}  // namespace trajectory
