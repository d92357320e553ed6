// The quadratic model: its program's position-Verlet stepping under quadratic drag per component,
// measured against the closed form of that drag law.
#pragma once

#include "common/stepping.hpp"
#include "models/kind.hpp"
#include "models/model.hpp"
#include "models/program_paths.hpp"
#include "models/quadratic/quadratic_drag.hpp"
#include "models/quadratic/quadratic_drag_flight.hpp"

namespace trajectory {

struct quadratic_model : stepped_model<quadratic_model, stepping<quadratic_drag>> {
  static constexpr model_info info{model_kind::quadratic, "quadratic",      "quadratic drag",
                                   "drag per component (quadratic)", "#0072b2", true, true, false};

  static exact_flight reference(const launch& p, double H) { return reference_flight(quadratic_drag_flight, p, H); }
};
static_assert(program_model<quadratic_model> && referenced_model<quadratic_model>);

}  // namespace trajectory
