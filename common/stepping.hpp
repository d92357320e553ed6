// Central-difference (position Verlet) stepping under gravity and a drag law.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "launch.hpp"
#include "model.hpp"

namespace trajectory {

// The last N elements of a per-step array. Index k lands in slot k mod N, so the memory of a run
// does not grow with its step count and no index can leave the storage.
template <std::size_t N>
class window {
  static_assert((N & (N - 1)) == 0, "N must be a power of two");

 public:
  double& operator[](std::int64_t k) { return e_[static_cast<std::size_t>(k) & (N - 1)]; }

 private:
  std::array<double, N> e_{};
};

// The scheme, written once: the back-extrapolated start, the first step with its own drag form
// and no gravity, then central differences on positions. Satisfies flight_model.
template <drag_law Drag>
struct stepping {
  template <point_listing Listing>
  void operator()(const launch& p, Listing& out) const {
    const double st = p.st;
    const double m = p.m;
    const std::int32_t n = step_count(p);
    window<2> V, U;     // velocities, elements k - 1 and k
    window<4> X, Y;     // positions, elements k - 2 … k + 1
    V[0] = std::cos(theta(p.a)) * p.v;
    X[0] = 0;
    // Positions one step before launch, extrapolated back with the launch velocity.
    const double x = X[0] - V[0] * st;
    X[-1] = x;
    X[1] = (2 * X[0] - x) - Drag::first(0.01 / m, V[0], std::cos(theta(p.a))) * st * st;
    U[0] = std::sin(theta(p.a)) * p.v;
    Y[0] = 0;
    const double y = Y[0] - U[0] * st;
    Y[-1] = y;
    Y[1] = (2 * Y[0] - y) - Drag::first(0.01 / m, U[0], std::sin(theta(p.a))) * st * st;
    out.first(X[1], Y[1]);

    std::int64_t k = 1;  // 64 bits: k + 1 reaches 2^31 when n is the largest step count
    for (std::int32_t i = 0; i < n; ++i) {
      // The velocity at step k: the last central difference carried forward by the last
      // acceleration, i.e. the second-order backward difference (3·X[k] − 4·X[k−1] + X[k−2])
      // / (2·st) (at k = 1 the launch velocity stands in for the central difference). Its error
      // is of order st², so it adds nothing to the scheme's own; a plain backward difference
      // would lag half a step.
      const double wx = V[k - 1] + (X[k] - 2 * X[k - 1] + X[k - 2]) / st;
      X[k + 1] = (2 * X[k] - X[k - 1]) - Drag::later(0.001 / m, wx) * st * st;
      V[k] = (X[k + 1] - X[k - 1]) / (2 * st);
      const double wy = U[k - 1] + (Y[k] - 2 * Y[k - 1] + Y[k - 2]) / st;
      Y[k + 1] = (2 * Y[k] - Y[k - 1]) - (Drag::later(0.001 / m, wy) + g) * st * st;
      U[k] = (Y[k + 1] - Y[k - 1]) / (2 * st);
      out.point(X[k + 1], Y[k + 1]);
      ++k;
    }
  }
};

}  // namespace trajectory
