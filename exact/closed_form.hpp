// The closed-form flight path under gravity and linear drag, evaluated at each step's time.
#pragma once

#include <cmath>
#include <cstdint>

#include "launch.hpp"
#include "model.hpp"

namespace trajectory {

// The closed form at the times st, 2·st, …: it stands at its first point (time st) once made, and
// step() moves it on by one step. The expressions keep their evaluation order (m / 0.001 as a
// division, products from left to right) so the digits are reproducible.
class closed_form_path {
 public:
  explicit closed_form_path(const launch& p)
      : st_(p.st), m_(p.m), V0_(std::cos(theta(p.a)) * p.v), U0_(std::sin(theta(p.a)) * p.v) {
    evaluate();
  }

  double x() const { return X_; }
  double y() const { return Y_; }

  void step() {
    ++i_;
    evaluate();
  }

 private:
  void evaluate() {
    const double st = st_;
    const double m = m_;
    const auto i = static_cast<double>(i_);
    const double e = std::exp(-0.001 / m * i * st);  // one exponential serves both coordinates
    Y_ = (1 - e) * ((m / 0.001) * (U0_ + (m / 0.001) * g)) - (m / 0.001) * g * i * st;
    X_ = (1 - e) * (V0_ * (m / 0.001));
  }

  double st_, m_, V0_, U0_;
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
