#include "closed_forms.hpp"

#include <boost/math/special_functions/lambert_w.hpp>
#include <cmath>

#include "exact/light_drag.hpp"
#include "launch.hpp"

namespace trajectory {
namespace {

// The vertical velocity under linear drag, beside the positions of exact/light_drag.hpp:
//   vy(t) = U0·e^−kt − g·t·f1(kt).
double linear_vy(double U0, double k, double t) { return U0 * std::exp(-k * t) - g * t * f1(k * t); }

}  // namespace

exact_flight linear_drag_flight(double V0, double U0, double k) {
  // y(T) = 0 for T > 0: with q = 1 + k·U0/g and s = k·T, q·(1 − e^−s) = s, so
  // s = q + W0(−q·e^−q). Light drag puts W0 at its branch point, where its digits go; there the
  // series T = (2·U0/g)·(1 − k·U0/(3g)) starts closer.
  const double light = k * U0 / g;
  double T = light < 1e-3 ? 2 * U0 / g * (1 - light / 3)
                          : (1 + light + boost::math::lambert_w0(-(1 + light) * std::exp(-(1 + light)))) / k;
  for (int i = 0; i < 8; ++i) {
    // Newton on h(T) = y(T)/T, which keeps its digits however short the flight; h' = (vy − h)/T.
    const double h = linear_drag_y(U0, k, T) / T;
    const double step = h * T / (linear_vy(U0, k, T) - h);
    T -= step;
    if (std::fabs(step) <= 1e-16 * T) break;
  }
  const double apex_time = std::log1p(light) / k;  // where vy = 0
  return {T, linear_drag_x(V0, k, T), apex_time, linear_drag_x(V0, k, apex_time), linear_drag_y(U0, k, apex_time)};
}

exact_flight quadratic_drag_flight(double V0, double U0, double k) {
  const double s = std::sqrt(g * k);
  const double rise = std::atan(U0 * std::sqrt(k / g)) / s;
  const double height = std::log1p(k * U0 * U0 / g) / (2 * k);
  // fall = acosh(e^(k·h))/√(gk), written as ln(e^u + √(e^2u − 1)) with u = k·h so that a light
  // drag (u near 0) keeps its digits.
  const double u = k * height;
  const double fall = std::log1p(std::expm1(u) + std::sqrt(std::expm1(2 * u))) / s;
  // x(t) = ln(1 + k·|V0|·t)/k, with the sign of V0.
  const auto x = [&](double t) { return std::copysign(std::log1p(k * std::fabs(V0) * t) / k, V0); };
  return {rise + fall, x(rise + fall), rise, x(rise), height};
}

}  // namespace trajectory
