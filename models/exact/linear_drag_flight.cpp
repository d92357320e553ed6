#include "models/exact/linear_drag_flight.hpp"

#include <boost/math/special_functions/lambert_w.hpp>
#include <cmath>

#include "common/launch.hpp"
#include "models/exact/light_drag.hpp"

namespace trajectory {
namespace {

// The vertical velocity under linear drag, beside the positions of exact/light_drag.hpp:
//   vy(t) = U0·e^−kt − g·t·f1(kt).
double linear_vy(double U0, double k, double t) { return U0 * std::exp(-k * t) - g * t * f1(k * t); }

// Returns the time at which the flight under linear drag, at time T past its apex, reaches depth
// H. y is concave, so Newton steps from a point past the apex fall on or beyond the landing and
// then come down to it without overshooting.
double linear_drag_depth_time(double U0, double k, double H, double T) {
  for (int i = 0; i < 100; ++i) {
    const double step = (linear_drag_y(U0, k, T) + H) / linear_vy(U0, k, T);
    T -= step;
    if (!(std::fabs(step) > 1e-16 * T)) break;
  }
  return T;
}

}  // namespace

exact_flight linear_drag_flight(double V0, double U0, double k, double H) {
  const double light = k * U0 / g;
  double T = 0;
  if (U0 > 0) {
    // y(T) = 0 for T > 0: with q = 1 + k·U0/g and s = k·T, q·(1 − e^−s) = s, so
    // s = q + W0(−q·e^−q). Light drag puts W0 at its branch point, where its digits go; there the
    // series T = (2·U0/g)·(1 − k·U0/(3g)) starts closer.
    T = light < 1e-3 ? 2 * U0 / g * (1 - light / 3)
                     : (1 + light + boost::math::lambert_w0(-(1 + light) * std::exp(-(1 + light)))) / k;
    for (int i = 0; i < 8; ++i) {
      // Newton on h(T) = y(T)/T, which keeps its digits however short the flight; h' = (vy − h)/T.
      const double h = linear_drag_y(U0, k, T) / T;
      const double step = h * T / (linear_vy(U0, k, T) - h);
      T -= step;
      if (std::fabs(step) <= 1e-16 * T) break;
    }
  }
  // Below the launch height: on down to the depth, from the drag-free fall when there is no climb.
  if (H > 0) T = linear_drag_depth_time(U0, k, H, U0 > 0 ? T : (U0 + std::sqrt(U0 * U0 + 2 * g * H)) / g);
  const double apex_time = U0 > 0 ? std::log1p(light) / k : 0;  // where vy = 0
  return {T,           linear_drag_x(V0, k, T),     apex_time, linear_drag_x(V0, k, apex_time),
          linear_drag_y(U0, k, apex_time), V0 * std::exp(-k * T), linear_vy(U0, k, T)};
}

}  // namespace trajectory
