#include "analysis/closed_forms.hpp"

#include <boost/math/special_functions/lambert_w.hpp>
#include <cmath>

#include "models/exact/light_drag.hpp"
#include "common/launch.hpp"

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

// Beyond this depth in units of 1/k the forms with e^(k·depth) would overflow on long flights
// (e^709 is the largest double); past it the logarithms are taken first.
constexpr double deep = 20;

// Returns acosh(e^u) = u + ln(1 + √(1 − e^−2u)) for u > 0, without forming e^u.
double acosh_of_exp(double u) { return u + std::log1p(std::sqrt(-std::expm1(-2 * u))); }

// Returns asinh(e^u) = u + ln(1 + √(1 + e^−2u)), without forming e^u.
double asinh_of_exp(double u) { return u + std::log1p(std::sqrt(1 + std::exp(-2 * u))); }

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

exact_flight quadratic_drag_flight(double V0, double U0, double k, double H) {
  const double s = std::sqrt(g * k);
  // x(t) = ln(1 + k·|V0|·t)/k, with the sign of V0.
  const auto x = [&](double t) { return std::copysign(std::log1p(k * std::fabs(V0) * t) / k, V0); };
  const double vt = std::sqrt(g / k);  // the terminal speed
  // vx = V0/(1 + k·|V0|·t).
  const auto vx = [&](double t) { return V0 / (1 + k * std::fabs(V0) * t); };
  if (U0 <= 0) {
    // Thrown down at speed w: from v = vt·tanh(s·t + a) below the terminal speed vt = √(g/k)
    // (coth above it), the depth is ln(cosh(s·t + a)/cosh(a))/k (sinh above it).
    const double w = -U0 * std::sqrt(k / g);  // w/vt
    double fall = H / (-U0);                   // at the terminal speed itself
    double vy = U0;
    if (w < 1) {
      const double a = std::atanh(w);
      if (k * H < deep) {
        // acosh(1 + e) as ln(1 + e + √(e·(2 + e))), e = cosh(a)·e^(kH) − 1 kept to its digits.
        const double e = 2 * std::pow(std::sinh(a / 2), 2) + std::cosh(a) * std::expm1(k * H);
        fall = (std::log1p(e + std::sqrt(e * (2 + e))) - a) / s;
      } else {
        fall = (acosh_of_exp(std::log(std::cosh(a)) + k * H) - a) / s;
      }
      vy = -vt * std::tanh(s * fall + a);
    } else if (w > 1) {
      const double a = std::atanh(1 / w);
      fall = (k * H < deep ? std::asinh(std::sinh(a) * std::exp(k * H)) - a
                           : asinh_of_exp(std::log(std::sinh(a)) + k * H) - a) /
             s;
      vy = -vt / std::tanh(s * fall + a);
    }
    return {fall, x(fall), 0, 0, 0, vx(fall), vy};
  }
  const double rise = std::atan(U0 * std::sqrt(k / g)) / s;
  const double height = std::log1p(k * U0 * U0 / g) / (2 * k);
  // fall = acosh(e^(k·h))/√(gk) from the apex height h above the landing, written as
  // ln(e^u + √(e^2u − 1)) with u = k·h so that a light drag (u near 0) keeps its digits.
  const double u = k * (height + H);
  const double fall = (u < deep ? std::log1p(std::expm1(u) + std::sqrt(std::expm1(2 * u))) : acosh_of_exp(u)) / s;
  return {rise + fall, x(rise + fall), rise, x(rise), height, vx(rise + fall), -vt * std::tanh(s * fall)};
}

}  // namespace trajectory
