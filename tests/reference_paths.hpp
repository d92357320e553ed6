// Slow, obviously correct versions of the three programs' arithmetic, for the tests and the fuzzer
// to hold the fast code to, bit for bit. The formulas stand as written, left to right, over whole
// arrays of n + 2 elements; nothing here is shared with the programs.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

namespace reference {

struct point {
  double x;
  double y;
};

// Returns the step count: 2·t/st truncated, t = (v / 9.8)·sin θ; INT_MIN when the quotient is
// not a number or lies outside 32 bits.
inline int step_count(double v, double a, double st) {
  const double t = (v / 9.8) * std::sin(a * 3.14159 / 180);
  const double q = 2 * t / st;
  if (std::isnan(q) || q <= -2147483649.0 || q >= 2147483648.0) return INT_MIN;
  return static_cast<int>(q);
}

enum class drag { quadratic, linear };

// Returns the points trajectory_quadratic or trajectory_linear lists for the launch (v, a, st, m).
inline std::vector<point> stepping(drag law, double v, double a, double st, double m) {
  const int n = step_count(v, a, st);
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) + 2 : 2;  // no steps below 0
  std::vector<double> V(size), X(size), Y(size), U(size);
  const double th = a * 3.14159 / 180;
  V[0] = std::cos(th) * v;
  X[0] = 0;
  U[0] = std::sin(th) * v;
  Y[0] = 0;

  const double x = X[0] - V[0] * st;
  const double y = Y[0] - U[0] * st;
  if (law == drag::quadratic) {
    // At an angle of exactly 0 (or 90 with cos θ exactly 0) the 0/0 takes its limit, 0.
    const double cx = std::cos(th) == 0 ? 0.0 : (0.01 / m) * V[0] * V[0] / std::cos(th) * st * st;
    const double cy = std::sin(th) == 0 ? 0.0 : (0.01 / m) * U[0] * U[0] / std::sin(th) * st * st;
    X[1] = (2 * X[0] - x) - cx;
    Y[1] = (2 * Y[0] - y) - cy;
  } else {
    X[1] = (2 * X[0] - x) - (0.01 / m) * V[0] * st * st;
    Y[1] = (2 * Y[0] - y) - (0.01 / m) * U[0] * st * st;
  }
  std::vector<point> listed{{X[1], Y[1]}};

  for (int k = 1; k <= n; ++k) {
    // Velocity at step k: the central difference of step k − 1 carried forward by the last
    // acceleration; before the first step the launch velocity and the extrapolated start.
    const double xb = k >= 2 ? X[k - 2] : x;
    const double yb = k >= 2 ? Y[k - 2] : y;
    const double wx = V[k - 1] + (X[k] - 2 * X[k - 1] + xb) / st;
    const double wy = U[k - 1] + (Y[k] - 2 * Y[k - 1] + yb) / st;
    if (law == drag::quadratic) {
      X[k + 1] = (2 * X[k] - X[k - 1]) - (0.001 / m) * std::fabs(wx) * wx * st * st;
    } else {
      X[k + 1] = (2 * X[k] - X[k - 1]) - (0.001 / m) * wx * st * st;
    }
    V[k] = (X[k + 1] - X[k - 1]) / (2 * st);
    if (law == drag::quadratic) {
      Y[k + 1] = (2 * Y[k] - Y[k - 1]) - ((0.001 / m) * std::fabs(wy) * wy + 9.8) * st * st;
    } else {
      Y[k + 1] = (2 * Y[k] - Y[k - 1]) - ((0.001 / m) * wy + 9.8) * st * st;
    }
    U[k] = (Y[k + 1] - Y[k - 1]) / (2 * st);
    listed.push_back({X[k + 1], Y[k + 1]});
  }
  return listed;
}

// Returns the points trajectory_exact lists for the launch (v, a, st, m): the closed form at the
// times st … (n − 1)·st.
inline std::vector<point> exact(double v, double a, double st, double m) {
  const int n = step_count(v, a, st);
  const std::size_t size = n > 0 ? static_cast<std::size_t>(n) + 2 : 2;
  std::vector<double> V(size), X(size), Y(size), U(size);
  const double th = a * 3.14159 / 180;
  V[0] = std::cos(th) * v;
  U[0] = std::sin(th) * v;
  std::vector<point> listed;
  for (int i = 1; i < n; ++i) {
    const double e = std::exp(((-0.001 / m) * i) * st);
    Y[i] = (1 - e) * ((m / 0.001) * (U[0] + (m / 0.001) * 9.8)) - (((m / 0.001) * 9.8) * i) * st;
    X[i] = (1 - e) * (V[0] * (m / 0.001));
    listed.push_back({X[i], Y[i]});
  }
  return listed;
}

}  // namespace reference
