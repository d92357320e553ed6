// The launch angle that throws furthest.
#pragma once

#include "models/conditions.hpp"
#include "models/registry.hpp"

namespace trajectory {

// Returns the angle in degrees, between 0 (−90 from a height) and 90, at which the model's path
// lands furthest for speed v, step st and mass m from height H (m); requires v > 0, st > 0, m > 0.
// The model's own range, as it is, kinks and all: no angle of a 0.01° grid throws further.
double best_angle(model_kind model, double v, double st, double m, double H = 0);

// Returns the model's angle of longest range as above, from the conditions' height and, for a
// model that takes them, under its other conditions; for air, whose range has no step, st is
// unused.
double best_angle(model_kind model, double v, double st, double m, const conditions& c);

// Returns the angle of longest range of the exact flight under the model's drag law, found the
// same way, for comparison.
double exact_best_angle(model_kind model, double v, double m, double H = 0);

}  // namespace trajectory
