// How a model's range and apex approach the exact ones as the step shrinks.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "analysis/summary.hpp"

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

// The same under the conditions, of which the drag-free model takes gravity too.
std::vector<accuracy_row> accuracy_table(model_kind model, double v, double a, double m, const conditions& c);

// The step at which a stepping model's range error is least: at larger steps the scheme's own
// error dominates, at smaller ones the rounding of its many more steps, and the error grows again.
struct least_error {
  double step;   // s
  double error;  // |range error| there, m
};

// Returns the least-error step of the model (quadratic or linear) for the launch from height H,
// measured at the steps 1 and 3 times a power of ten from about a hundredth of the flight down,
// until the error has grown at two steps in a row, or tenfold at one; nothing when the launch does
// not fly, or the error has not grown once within max_points points a flight.
std::optional<least_error> least_error_step(model_kind model, double v, double a, double m, double H = 0,
                                            double max_points = 3e7);

// Returns the least-error step when the launch's step is well below it (so that its rounding
// shows), for a stepping model and a flight of more than 1e5 points (none fewer ever shows it),
// measured at steps no finer than the launch's own; nothing otherwise.
std::optional<least_error> rounding_shows(const summary& s, double H = 0);

}  // namespace trajectory
