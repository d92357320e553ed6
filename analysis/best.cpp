#include "analysis/best.hpp"

#include <algorithm>
#include <boost/math/tools/minima.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "analysis/summary.hpp"
#include "models/registry.hpp"

namespace trajectory {
namespace {

// Returns the angle in [lowest, 90] degrees at which range(angle) is greatest, at least as great as
// at every angle of the 0.01° grid. A model's range is smooth only between the angles where its
// landing moves from one listed point to the next; there it has kinks and small wiggles, and a
// search that trusts smoothness (Brent's method alone) can settle on a side peak. So: grids of 1°,
// 0.1° and 0.01°, each over the cells of the one before that could hold a value above its best,
// judged by how far its values stray from their neighbours' mean (the wiggles and the curvature
// both show there); then Brent's method within a cell of the best, kept only where it gains.
template <class Range>
double argmax(Range range, double lowest) {
  constexpr double unit = 0.01, top = 90;  // the finest grid, degrees
  const int units = static_cast<int>(std::lround((top - lowest) / unit));
  std::vector<double> value(units + 1, std::numeric_limits<double>::quiet_NaN());
  const auto at = [&](int k) {
    if (std::isnan(value[k])) value[k] = range(lowest + k * unit);
    return value[k];
  };
  int best = 0;
  std::vector<std::pair<int, int>> cells{{0, units}};  // in units, ends included
  for (const int spacing : {100, 10, 1}) {
    double stray = 0;
    for (const auto& [from, to] : cells) {
      for (int k = from; k <= to; k += spacing) {
        if (at(k) > at(best)) best = k;
        if (k - 2 * spacing >= from && at(k - 2 * spacing) > 0 && at(k - spacing) > 0 && at(k) > 0) {
          stray = std::max(stray, std::fabs(at(k - spacing) - (at(k - 2 * spacing) + at(k)) / 2));
        }
      }
    }
    if (spacing == 1) break;
    const double threshold = at(best) - 2 * stray - 1e-12 * std::fabs(at(best));
    std::vector<std::pair<int, int>> finer;
    for (const auto& [from, to] : cells) {
      for (int k = from; k < to; k += spacing) {
        const int end = std::min(k + spacing, to);
        if (std::max(at(k), at(end)) < threshold) continue;
        if (!finer.empty() && finer.back().second == k) {
          finer.back().second = end;
        } else {
          finer.emplace_back(k, end);
        }
      }
    }
    cells = std::move(finer);
  }

  double best_angle = lowest + best * unit, farthest = at(best);
  std::uintmax_t iterations = 100;
  const auto polished = boost::math::tools::brent_find_minima(
      [&](double a) { return -range(a); }, std::max(lowest, best_angle - unit), std::min(top, best_angle + unit),
      std::numeric_limits<double>::digits / 2, iterations);
  if (-polished.second > farthest) best_angle = polished.first;
  return best_angle;
}

// From a height a throw below the horizontal flies too; it never goes further than the same angle
// above, but the search does not take that on trust.
double lowest_angle(double H) { return H > 0 ? -90.0 : 0.0; }

}  // namespace

double best_angle(model_kind model, double v, double st, double m, const conditions& c) {
  return visit_model(model, [&]<registered_model M>(M) {
    return argmax([&](double a) { return M::best_range({v, a, st, m}, c); }, lowest_angle(c.height));
  });
}

double best_angle(model_kind model, double v, double st, double m, double H) {
  return best_angle(model, v, st, m, conditions{.height = H});
}

double exact_best_angle(model_kind model, double v, double m, double H) {
  // From a height a level launch flies too.
  return argmax([&](double a) {
    return (a > 0 || H > 0) && a < 90 ? exact_flight_of(model, {v, a, 1, m}, H).range : 0.0;
  }, lowest_angle(H));
}

}  // namespace trajectory
