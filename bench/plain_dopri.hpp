// The least the air model's method costs: Dormand–Prince 5(4) written out plainly, with the air
// model's equations, error norm (the largest over the components of |error| / (tol + tol·(|y| +
// h·|y'|)) at the step's start), step size control and first step, its events found on its own
// continuous extension (Hairer's) by the same root finder. The benchmarks hold the air model to
// it.
#pragma once

#include <algorithm>
#include <array>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "models/air/air.hpp"
#include "common/launch.hpp"

namespace trajectory {

// Flies one launch from its start to the ground and reports the landing, the apex and the number
// of evaluations of the equations. fly() repeats try_step() from y_ and its slope k1_, which
// leaves the stages in k2_ to k7_ and the step's end in y1_. An accepted step is searched for the
// apex first and then the landing, through crossing() and at(), before y1_ and k7_ become the next
// start. The evaluation count is never reset, so each flight needs an object of its own.
struct plain_flight {
  // Time and range stay not-a-number when the evaluation limit ends the flight before a landing.
  double flight_time = std::numeric_limits<double>::quiet_NaN();
  double range = std::numeric_limits<double>::quiet_NaN();
  double apex_y = 0;
  std::int64_t evaluations = 0;
};

class plain_dopri {
  using state = std::array<double, 4>;  // x, y, vx, vy

 public:
  plain_dopri(const air_launch& p, double tolerance) : p_(p), tol_(tolerance) {}

  plain_flight fly() {
    plain_flight f;
    y_ = {0, p_.height, p_.vx, p_.vy};
    f.apex_y = p_.height;
    k1_ = motion(y_);
    double h = first_step();
    bool rising = p_.vy > 0;
    double t = 0;
    // Checked between tries only, so the last one can pass the limit by up to five evaluations;
    // rejected tries count too.
    while (evaluations_ < max_air_evaluations) {
      const double err = try_step(h);
      if (!(err <= 1)) {
        // An error of 8 gives 0.9 / 2 = 0.45 of h; the floor of 0.2 holds for very large errors.
        // y_ and k1_ are untouched, so the retry starts from the same point.
        h *= std::max(0.9 * std::pow(err, -1.0 / 3), 0.2);
        continue;
      }
      const double t0 = t;
      t += h;
      // at() needs the size of the step just taken, while h already moves on to the next.
      h_ = h;
      // An error from 0.5 to 1 keeps h. The clamp at 5^-5 limits growth to 0.9 * 5 = 4.5 times.
      if (err < 0.5) h *= 0.9 * std::pow(std::max(err, std::pow(5.0, -5)), -1.0 / 5);
      // The coefficients still describe an earlier step and must be rebuilt before at() is used.
      dense_ready_ = false;
      double from = t0;
      double height = y_[1];
      // While rising holds, y_[3] is above 0, so the vertical speed changes sign within this step.
      if (rising && !(y1_[3] > 0)) {
        rising = false;
        const double apex = crossing(3, 0, y_[3], y1_[3]);
        f.apex_y = at(apex)[1];
        // The landing search starts at the apex: a launch from the ground has height 0 at the
        // step's start, which would pass for the landing.
        from = t0 + apex * h_;
        height = f.apex_y;
      }
      if (!rising && !(y1_[1] > 0)) {
        const double u0 = (from - t0) / h_;
        // A start that is not above the ground and does not rise lands at once, at u0, without a
        // root search.
        const double u = height > 0 ? crossing(1, u0, height, y1_[1]) : u0;
        f.flight_time = t0 + u * h_;
        f.range = at(u)[0];
        f.evaluations = evaluations_;
        return f;
      }
      y_ = y1_;
      // k7_ was evaluated at y1_, so it serves as the next first stage and a step costs six
      // evaluations, not seven.
      k1_ = k7_;
    }
    f.evaluations = evaluations_;
    return f;
  }

 private:
  state motion(const state& s) {
    ++evaluations_;
    const double rx = s[2] - p_.wind;
    const double ry = s[3];
    // Drag grows with the square of the speed relative to the air: this factor holds one power,
    // the component it multiplies the other.
    const double drag = p_.k * std::sqrt(rx * rx + ry * ry);
    return {s[2], s[3], -drag * rx, -g - drag * ry};
  }

  double norm(const state& v, const state& s) const {
    double largest = 0;
    for (std::size_t i = 0; i < 4; ++i) largest = std::max(largest, std::fabs(v[i]) / (tol_ * (1 + std::fabs(s[i]))));
    return largest;
  }

  double first_step() {
    const double d0 = norm(y_, y_);
    const double d1 = norm(k1_, y_);
    // A plain Euler step of h0 changes the state by about a hundredth of its weighted size.
    const double h0 = d0 < 1e-5 || d1 < 1e-5 ? 1e-6 : 0.01 * d0 / d1;
    state s1;
    for (std::size_t i = 0; i < 4; ++i) s1[i] = y_[i] + h0 * k1_[i];
    const state f1 = motion(s1);
    state change;
    for (std::size_t i = 0; i < 4; ++i) change[i] = f1[i] - k1_[i];
    const double d = std::max(d1, norm(change, y_) / h0);
    const double h1 = d <= 1e-15 ? std::max(1e-6, h0 * 1e-3) : std::pow(0.01 / d, 1.0 / 5);
    return std::min(100 * h0, h1);
  }

  // Takes a step of h from y_ into y1_ and returns its error relative to the tolerance.
  double try_step(double h) {
    state s;
    for (std::size_t i = 0; i < 4; ++i) s[i] = y_[i] + h * (1.0 / 5 * k1_[i]);
    k2_ = motion(s);
    for (std::size_t i = 0; i < 4; ++i) s[i] = y_[i] + h * (3.0 / 40 * k1_[i] + 9.0 / 40 * k2_[i]);
    k3_ = motion(s);
    for (std::size_t i = 0; i < 4; ++i) s[i] = y_[i] + h * (44.0 / 45 * k1_[i] - 56.0 / 15 * k2_[i] + 32.0 / 9 * k3_[i]);
    k4_ = motion(s);
    for (std::size_t i = 0; i < 4; ++i) {
      s[i] = y_[i] + h * (19372.0 / 6561 * k1_[i] - 25360.0 / 2187 * k2_[i] + 64448.0 / 6561 * k3_[i] -
                          212.0 / 729 * k4_[i]);
    }
    k5_ = motion(s);
    for (std::size_t i = 0; i < 4; ++i) {
      s[i] = y_[i] + h * (9017.0 / 3168 * k1_[i] - 355.0 / 33 * k2_[i] + 46732.0 / 5247 * k3_[i] +
                          49.0 / 176 * k4_[i] - 5103.0 / 18656 * k5_[i]);
    }
    k6_ = motion(s);
    for (std::size_t i = 0; i < 4; ++i) {
      y1_[i] = y_[i] + h * (35.0 / 384 * k1_[i] + 500.0 / 1113 * k3_[i] + 125.0 / 192 * k4_[i] -
                            2187.0 / 6784 * k5_[i] + 11.0 / 84 * k6_[i]);
    }
    k7_ = motion(y1_);
    double largest = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const double err = h * (71.0 / 57600 * k1_[i] - 71.0 / 16695 * k3_[i] + 71.0 / 1920 * k4_[i] -
                              17253.0 / 339200 * k5_[i] + 22.0 / 525 * k6_[i] - 1.0 / 40 * k7_[i]);
      largest = std::max(largest, std::fabs(err) / (tol_ + tol_ * (std::fabs(y_[i]) + h * std::fabs(k1_[i]))));
    }
    return largest;
  }

  // The continuous extension (Hairer's dense output of DOPRI5) at u = (t − t0)/h of the last step.
  state at(double u) {
    // Built on first use, since only steps with an event need it.
    if (!dense_ready_) {
      constexpr double d1 = -12715105075.0 / 11282082432, d3 = 87487479700.0 / 32700410799,
                       d4 = -10690763975.0 / 1880347072, d5 = 701980252875.0 / 199316789632,
                       d6 = -1453857185.0 / 822651844, d7 = 69997945.0 / 29380423;
      for (std::size_t i = 0; i < 4; ++i) {
        r1_[i] = y_[i];
        r2_[i] = y1_[i] - y_[i];
        r3_[i] = h_ * k1_[i] - r2_[i];
        r4_[i] = r2_[i] - h_ * k7_[i] - r3_[i];
        r5_[i] = h_ * (d1 * k1_[i] + d3 * k3_[i] + d4 * k4_[i] + d5 * k5_[i] + d6 * k6_[i] + d7 * k7_[i]);
      }
      dense_ready_ = true;
    }
    state s;
    // u = 0 gives y_ and u = 1 gives r1_ + r2_ = y1_, so the curve meets both ends of the step.
    for (std::size_t i = 0; i < 4; ++i) s[i] = r1_[i] + u * (r2_[i] + (1 - u) * (r3_[i] + u * (r4_[i] + (1 - u) * r5_[i])));
    return s;
  }

  // Returns u in [u0, 1] where component c crosses 0, given its values at both ends.
  double crossing(std::size_t c, double u0, double f0, double f1) {
    // Passed by reference: the limit going in, the count used coming out.
    std::uintmax_t iterations = 100;
    const auto [low, high] = boost::math::tools::toms748_solve([&](double u) { return at(u)[c]; }, u0, 1.0, f0, f1,
                                                               boost::math::tools::eps_tolerance<double>(), iterations);
    return low + (high - low) / 2;
  }

  air_launch p_;
  double tol_;
  std::int64_t evaluations_ = 0;
  state y_{}, y1_{}, k1_{}, k2_{}, k3_{}, k4_{}, k5_{}, k6_{}, k7_{};
  double h_ = 0;
  bool dense_ready_ = false;
  state r1_{}, r2_{}, r3_{}, r4_{}, r5_{};
};

}  // namespace trajectory
