// The linear model: its program's position-Verlet stepping under linear drag, measured against
// the closed form of that drag law (the exact model's).
#pragma once

#include "common/stepping.hpp"
#include "models/exact/linear_drag_flight.hpp"
#include "models/kind.hpp"
#include "models/linear/linear_drag.hpp"
#include "models/model.hpp"
#include "models/program_paths.hpp"

namespace trajectory {

struct linear_model : stepped_model<linear_model, stepping<linear_drag>> {
  static constexpr model_info info{model_kind::linear, "linear", "linear drag", "linear drag", "#d55e00",
                                   true,               true,     false};

  static exact_flight reference(const launch& p, double H) { return reference_flight(linear_drag_flight, p, H); }
};
static_assert(program_model<linear_model> && referenced_model<linear_model>);

}  // namespace trajectory
