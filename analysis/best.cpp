#include "best.hpp"

#include <boost/math/tools/minima.hpp>
#include <cstdint>
#include <limits>

#include "summary.hpp"

namespace trajectory {
namespace {

// Returns the angle in [0, 90] that maximises range(angle); range must be smooth enough for
// Brent's method. Half the digits of a double is all a minimum can be located to.
template <class Range>
double argmax(Range range) {
  std::uintmax_t iterations = 200;
  const auto found = boost::math::tools::brent_find_minima([&](double a) { return -range(a); }, 0.0, 90.0,
                                                           std::numeric_limits<double>::digits / 2, iterations);
  return found.first;
}

}  // namespace

double best_angle(model_kind model, double v, double st, double m) {
  return argmax([&](double a) {
    const summary s = summarize(model, {v, a, st, m});
    return s.flight.outcome == flight_outcome::flew ? s.flight.range : 0.0;
  });
}

double exact_best_angle(model_kind model, double v, double m) {
  return argmax([&](double a) { return a > 0 && a < 90 ? exact_flight_of(model, {v, a, 1, m}).range : 0.0; });
}

}  // namespace trajectory
