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
