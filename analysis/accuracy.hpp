// How a model's range and apex approach the exact ones as the step shrinks.
#pragma once

#include <array>
#include <vector>

#include "summary.hpp"

namespace trajectory {

inline constexpr std::array<double, 4> accuracy_steps{0.1, 0.01, 0.001, 0.0001};

struct accuracy_row {
  summary s;          // at this step
  double apex_error;  // apex height minus the exact one; when it flew
  double order;       // log10 of the fall of |range_error| from the step before; NaN for the first
};

// Returns one row per step of accuracy_steps for the model at speed v, angle a, mass m, from
// height H (m).
std::vector<accuracy_row> accuracy_table(model_kind model, double v, double a, double m, double H = 0);

}  // namespace trajectory
