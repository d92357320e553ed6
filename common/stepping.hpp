// Central-difference (position Verlet) stepping under gravity and a drag law.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/launch.hpp"
#include "common/model.hpp"

namespace trajectory {

// The last N elements of a per-step array. Index k lands in slot k mod N, so the memory of a run
// does not grow with its step count and no index can leave the storage.
template <std::size_t N>
class window {
  static_assert((N & (N - 1)) == 0, "N must be a power of two");

 public:
  double& operator[](std::int64_t k) { return e_[slot(k)]; }
  double operator[](std::int64_t k) const { return e_[slot(k)]; }

 private:
  static std::size_t slot(std::int64_t k) { return static_cast<std::size_t>(k) & (N - 1); }
  std::array<double, N> e_{};
};

// The points of the scheme, one step at a time: the back-extrapolated start, the first step with
// its own drag form and no gravity, then central differences on positions. It stands at its first
// point (time st) once made; step() moves it on by one step, for as long as it is asked to.
template <drag_law Drag>
class stepping_path {
 public:
  explicit stepping_path(const launch& p) : st_(p.st), c_(drag_constant / p.m) {
    const double st = p.st;
    const double m = p.m;
    const velocity w0 = launch_velocity(p);
    V_[0] = w0.V0;
    X_[0] = 0;
    // Positions one step before launch, extrapolated back with the launch velocity.
    const double x = X_[0] - V_[0] * st;
    X_[-1] = x;
    X_[1] = (2 * X_[0] - x) - Drag::first(first_step_drag_constant / m, V_[0], std::cos(theta(p.a))) * st * st;
    U_[0] = w0.U0;
    Y_[0] = 0;
    const double y = Y_[0] - U_[0] * st;
    Y_[-1] = y;
    Y_[1] = (2 * Y_[0] - y) - Drag::first(first_step_drag_constant / m, U_[0], std::sin(theta(p.a))) * st * st;
  }

  double x() const { return X_[k_]; }
  double y() const { return Y_[k_]; }

  void step() {
    const double st = st_;
    const std::int64_t k = k_;
    // The velocity at step k: the last central difference carried forward by the last
    // acceleration, i.e. the second-order backward difference (3·X[k] − 4·X[k−1] + X[k−2])
    // / (2·st) (at k = 1 the launch velocity stands in for the central difference). Its error
    // is of order st², so it adds nothing to the scheme's own; a plain backward difference
    // would lag half a step.
    const double wx = V_[k - 1] + (X_[k] - 2 * X_[k - 1] + X_[k - 2]) / st;
    X_[k + 1] = (2 * X_[k] - X_[k - 1]) - Drag::later(c_, wx) * st * st;
    V_[k] = (X_[k + 1] - X_[k - 1]) / (2 * st);
    const double wy = U_[k - 1] + (Y_[k] - 2 * Y_[k - 1] + Y_[k - 2]) / st;
    Y_[k + 1] = (2 * Y_[k] - Y_[k - 1]) - (Drag::later(c_, wy) + g) * st * st;
    U_[k] = (Y_[k + 1] - Y_[k - 1]) / (2 * st);
    ++k_;
  }

 private:
  double st_;
  double c_;                // the later steps' drag coefficient, drag_constant/m
  window<2> V_, U_;         // velocities, elements k - 1 and k
  window<4> X_, Y_;         // positions, elements k - 2 … k + 1
  std::int64_t k_ = 1;      // 64 bits: k + 1 reaches 2^31 when n is the largest step count
};

// A program over the scheme: its first point before Res.txt exists, then n steps. Satisfies
// flight_model.
template <drag_law Drag>
struct stepping {
  using path = stepping_path<Drag>;

  // Returns how many points the program lists: n + 1, or only the first for no steps at all.
  static std::int64_t listed_points(const launch& p) {
    const std::int32_t n = step_count(p);
    return n < 0 ? 1 : std::int64_t{n} + 1;
  }

  template <point_listing Listing>
  void operator()(const launch& p, Listing& out) const {
    const std::int32_t n = step_count(p);
    path points(p);
    out.first(points.x(), points.y());
    for (std::int32_t i = 0; i < n; ++i) {
      points.step();
      out.point(points.x(), points.y());
    }
  }
};

}  // namespace trajectory
