#include "models/quadratic/quadratic_drag_flight.hpp"

#include <cmath>

#include "common/launch.hpp"

namespace trajectory {
namespace {

// Beyond this depth in units of 1/k the forms with e^(k·depth) would overflow on long flights
// (e^709 is the largest double); past it the logarithms are taken first.
constexpr double deep = 20;

// Returns acosh(e^u) = u + ln(1 + √(1 − e^−2u)) for u > 0, without forming e^u.
double acosh_of_exp(double u) { return u + std::log1p(std::sqrt(-std::expm1(-2 * u))); }

// Returns asinh(e^u) = u + ln(1 + √(1 + e^−2u)), without forming e^u.
double asinh_of_exp(double u) { return u + std::log1p(std::sqrt(1 + std::exp(-2 * u))); }

}  // namespace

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
