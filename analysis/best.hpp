// The launch angle that throws furthest.
#pragma once

#include "models.hpp"

namespace trajectory {

// Returns the angle in degrees, between 0 and 90, at which the model's path lands furthest for
// speed v, step st and mass m; requires v > 0, st > 0, m > 0. Brent's method over the model's own
// range, to far better than 0.01°.
double best_angle(model_kind model, double v, double st, double m);

// Returns the angle of longest range of the exact flight under the model's drag law, found the
// same way, for comparison.
double exact_best_angle(model_kind model, double v, double m);

}  // namespace trajectory
