// Analytic solutions that the programs are measured against.
#pragma once

#include <cmath>

// Returns the height at time t of a body thrown straight up at speed w0 under gravity g and a
// drag acceleration k·w² against the motion (k = 0.001/m); requires w0 >= 0, k > 0.
//   rise:  y = ln(cos(φ0 − √(gk)·t) / cos φ0) / k, with tan φ0 = w0·√(k/g)
//   fall:  y = y_top − ln(cosh(√(gk)·(t − t_top))) / k
inline double vertical_quadratic_height(double w0, double k, double t, double g = 9.8) {
  const double s = std::sqrt(g * k);
  const double phi0 = std::atan(w0 * std::sqrt(k / g));
  const double t_top = phi0 / s;
  if (t <= t_top) return std::log(std::cos(phi0 - s * t) / std::cos(phi0)) / k;
  const double y_top = -std::log(std::cos(phi0)) / k;
  return y_top - std::log(std::cosh(s * (t - t_top))) / k;
}
