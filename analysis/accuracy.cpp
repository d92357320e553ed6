#include "accuracy.hpp"

#include <cmath>
#include <limits>

namespace trajectory {

std::vector<accuracy_row> accuracy_table(model_kind model, double v, double a, double m, double H) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  std::vector<accuracy_row> rows;
  for (const double st : accuracy_steps) {
    accuracy_row row{summarize(model, {v, a, st, m}, {.height = H}), none, none};
    if (row.s.flight.outcome == flight_outcome::flew) {
      // The exact apex is measured from the launch point, the summary's from the ground.
      row.apex_error = row.s.flight.apex_y - (exact_flight_of(model, row.s.p, H).apex_y + H);
      if (!rows.empty() && rows.back().s.flight.outcome == flight_outcome::flew) {
        // The steps shrink tenfold per row, so this is the observed order of the error.
        row.order = std::log10(std::fabs(rows.back().s.range_error) / std::fabs(row.s.range_error));
      }
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace trajectory
