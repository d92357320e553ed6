#include "best.hpp"

#include <algorithm>
#include <boost/math/tools/minima.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "summary.hpp"

namespace trajectory {
namespace {

// Returns the angle in [0, 90] degrees at which range(angle) is greatest, at least as great as at
// every angle of a fine_spacing grid. A model's range is smooth only between the angles where its
// landing moves from one listed point to the next; there it has kinks and small wiggles, and a
// search that trusts smoothness (Brent's method alone) can settle on a side peak. So: a coarse
// grid; then the fine grid over every coarse cell that could hold a higher value than the coarse
// best, judged by how far the coarse values stray from their neighbours' mean (the wiggles and
// the curvature both show there); then Brent's method within a fine cell of the fine best, kept
// only where it gains.
template <class Range>
double argmax(Range range) {
  constexpr double coarse_spacing = 0.5, fine_spacing = 0.01, top = 90;
  constexpr int coarse_cells = static_cast<int>(top / coarse_spacing);
  std::vector<double> coarse(coarse_cells + 1);
  for (int i = 0; i <= coarse_cells; ++i) coarse[i] = range(i * coarse_spacing);
  const auto coarse_best = std::ranges::max_element(coarse) - coarse.begin();
  double stray = 0;
  for (int i = 1; i < coarse_cells; ++i) {
    if (coarse[i - 1] > 0 && coarse[i] > 0 && coarse[i + 1] > 0) {
      stray = std::max(stray, std::fabs(coarse[i] - (coarse[i - 1] + coarse[i + 1]) / 2));
    }
  }
  const double threshold = coarse[coarse_best] - 2 * stray - 1e-12 * std::fabs(coarse[coarse_best]);

  double best_angle = coarse_best * coarse_spacing, best = coarse[coarse_best];
  const auto consider = [&](double angle, double value) {
    if (value > best) {
      best = value;
      best_angle = angle;
    }
  };
  constexpr int fine_per_coarse = static_cast<int>(coarse_spacing / fine_spacing + 0.5);
  for (int i = 0; i < coarse_cells; ++i) {
    if (std::max(coarse[i], coarse[i + 1]) < threshold) continue;
    for (int j = 1; j < fine_per_coarse; ++j) {
      const double angle = (i * fine_per_coarse + j) * fine_spacing;
      consider(angle, range(angle));
    }
  }

  std::uintmax_t iterations = 100;
  const auto polished = boost::math::tools::brent_find_minima(
      [&](double a) { return -range(a); }, std::max(0.0, best_angle - fine_spacing),
      std::min(top, best_angle + fine_spacing), std::numeric_limits<double>::digits / 2, iterations);
  consider(polished.first, -polished.second);
  return best_angle;
}

}  // namespace

double best_angle(model_kind model, double v, double st, double m, double H) {
  return argmax([&](double a) {
    const summary s = summarize(model, {v, a, st, m}, {.height = H});
    return s.flight.outcome == flight_outcome::flew ? s.flight.range : 0.0;
  });
}

double best_air_angle(double v, double m, const conditions& c) {
  return argmax([&](double a) {
    const air_flight f = air_flight_of(air_launch_of({v, a, 1, m}, c), c.tolerance);
    return f.outcome == air_outcome::flew ? f.range : 0.0;
  });
}

double exact_best_angle(model_kind model, double v, double m, double H) {
  // From a height a level launch flies too.
  return argmax([&](double a) {
    return (a > 0 || H > 0) && a < 90 ? exact_flight_of(model, {v, a, 1, m}, H).range : 0.0;
  });
}

}  // namespace trajectory
