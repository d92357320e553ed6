// The closed-form flight path under gravity and linear drag, evaluated at each step's time.
#pragma once

#include <cmath>
#include <cstdint>

#include "models/exact/light_drag.hpp"
#include "common/launch.hpp"
#include "common/model.hpp"

namespace trajectory {

// Where the closed form as written can be trusted. Its Y subtracts (m/0.001)·g·τ from a term as
// large, and 1 − e carries a rounding error of about u = 2⁻⁵³ into both coordinates: Y is off by
// about u·(m/0.001)²·g, X by u·|V0|·m/0.001. Against the path's height U0²/2g and its reach (the
// last listed time is at least a third of the drag-free flight time 2·U0/g) that is 2u/w² and
// 1.5u/w, with w = |k·U0/g|, k = 0.001/m, the drag's share of gravity at launch. Above these bounds
// on w both stay below 1e-7 of the path, a tenth of a unit in its sixth digit, and the form as
// written stands with every digit it ever listed; below them the coordinate comes from the form
// that keeps its digits (exact/light_drag.hpp).
inline constexpr double light_drag_y_bound = 1e-4;  // 2u/w² = 2.2e-8 here
inline constexpr double light_drag_x_bound = 1e-8;  // 1.5u/w = 1.7e-8 here

// Returns w = |k·U0/g| for the launch p.
inline double drag_share(const launch& p) { return std::fabs(drag_constant / p.m * launch_velocity(p).U0 / g); }

// Returns true when both coordinates of p come from the closed form as written; a not-a-number w
// (no mass and no climb) counts as large.
inline bool closed_form_as_written(const launch& p) { return !(drag_share(p) < light_drag_y_bound); }

// The closed form at the times st, 2·st, …: it stands at its first point (time st) once made, and
// step() moves it on by one step. The expressions keep their evaluation order (m / 0.001 as a
// division, products from left to right) so the digits are reproducible.
class closed_form_path {
 public:
  explicit closed_form_path(const launch& p)
      : st_(p.st), m_(p.m), V0_(launch_velocity(p).V0), U0_(launch_velocity(p).U0), k_(drag_constant / p.m),
        light_(drag_share(p)), as_written_(closed_form_as_written(p)) {
    evaluate();
  }

  double x() const { return X_; }
  double y() const { return Y_; }

  void step() {
    ++i_;
    evaluate();
  }

  // Goes to the point of index i (1 for the first): each is the closed form at its own time, so a
  // drawing computes only the points it keeps.
  void seek(std::int64_t i) {
    i_ = i;
    evaluate();
  }

 private:
  void evaluate() {
    const double st = st_;
    const double m = m_;
    const auto i = static_cast<double>(i_);
    if (as_written_) {
      const double e = std::exp(-drag_constant / m * i * st);  // one exponential serves both coordinates
      Y_ = (1 - e) * ((m / drag_constant) * (U0_ + (m / drag_constant) * g)) - (m / drag_constant) * g * i * st;
      X_ = (1 - e) * (V0_ * (m / drag_constant));
      return;
    }
    const double t = i * st;
    Y_ = linear_drag_y(U0_, k_, t);
    X_ = light_ < light_drag_x_bound ? linear_drag_x(V0_, k_, t)
                                     : (1 - std::exp(-drag_constant / m * i * st)) * (V0_ * (m / drag_constant));
  }

  double st_, m_, V0_, U0_;
  double k_;      // drag_constant/m
  double light_;  // w = |k·U0/g|
  bool as_written_;
  std::int64_t i_ = 1;
  double X_ = 0, Y_ = 0;
};

// The program: Res.txt opened first, then the points at the times st … (n − 1)·st. Satisfies
// flight_model.
struct closed_form {
  using path = closed_form_path;

  // Returns how many points the program lists: n − 1, none when n is 1 or less.
  static std::int64_t listed_points(const launch& p) {
    const std::int32_t n = step_count(p);
    return n > 1 ? std::int64_t{n} - 1 : 0;
  }

  template <point_listing Listing>
  void operator()(const launch& p, Listing& out) const {
    const std::int32_t n = step_count(p);
    out.open();
    if (n <= 1) return;
    path points(p);
    out.point(points.x(), points.y());
    for (std::int32_t i = 2; i < n; ++i) {
      points.step();
      out.point(points.x(), points.y());
    }
  }
};
static_assert(flight_model<closed_form>);

}  // namespace trajectory
