// trajectory_accuracy: how the error of the stepping programs falls with the time step.
//
// Prints a Markdown table with one row per step: the largest distance between trajectory_linear
// and trajectory_exact, and the largest height error of trajectory_quadratic thrown straight up
// against the analytic solution, each with the observed order log10(e_prev / e) between
// successive steps (the steps shrink tenfold per row). With --check it also exits 1 unless every
// error falls with the step and every observed order is at least min_order.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "launch.hpp"
#include "measure.hpp"

namespace {

constexpr double speed = 20;
constexpr double angle = 45;
constexpr double mass = 1;
constexpr double steps[] = {0.1, 0.01, 0.001, 0.0001};
// Both programs are first order; well below 1 means something is lost, not just roughness.
constexpr double min_order = 0.7;

struct row {
  double st;
  double linear;     // trajectory_linear against trajectory_exact
  double quadratic;  // trajectory_quadratic at 90 degrees against the analytic height
};

// Returns the observed order between two errors of steps a tenfold apart; requires both > 0.
double order(double previous, double current) { return std::log10(previous / current); }

// Returns true when error falls from previous and the order between them reaches min_order;
// writes the reason to stderr otherwise.
bool converges(const char* what, double st, double previous, double current) {
  const double p = order(previous, current);
  if (current < previous && current > 0 && p >= min_order) return true;
  std::fprintf(stderr, "trajectory_accuracy: %s at st = %g: error %.3e after %.3e, order %.2f (< %.1f)\n",
               what, st, current, previous, p, min_order);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 2 && std::strcmp(argv[1], "--check") == 0;
  if (argc > 1 && !check) {
    std::fprintf(stderr, "usage: trajectory_accuracy [--check]\n");
    return 2;
  }

  std::vector<row> rows;
  for (const double st : steps) {
    rows.push_back({st, linear_vs_exact({speed, angle, st, mass}), vertical_quadratic_error(speed, st, mass)});
  }

  std::printf("Largest error against an exact solution for v = %g, m = %g; the step shrinks tenfold per row.\n\n",
              speed, mass);
  std::printf("| st | linear vs exact, a = %g (m) | order | quadratic vs analytic, a = 90 (m) | order |\n", angle);
  std::printf("|---:|---:|---:|---:|---:|\n");
  bool ok = true;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const row& r = rows[i];
    if (i == 0) {
      std::printf("| %g | %.3e | | %.3e | |\n", r.st, r.linear, r.quadratic);
      continue;
    }
    const row& prev = rows[i - 1];
    std::printf("| %g | %.3e | %.2f | %.3e | %.2f |\n", r.st, r.linear, order(prev.linear, r.linear),
                r.quadratic, order(prev.quadratic, r.quadratic));
    if (check) {
      ok &= converges("linear vs exact", r.st, prev.linear, r.linear);
      ok &= converges("quadratic vs analytic", r.st, prev.quadratic, r.quadratic);
    }
  }
  return ok ? 0 : 1;
}
