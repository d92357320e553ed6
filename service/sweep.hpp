// Every combination of the launch ranges, summarised on every core, rows streamed in order.
#pragma once

#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <span>
#include <string>

#include "service/launch_numbers.hpp"
#include "service/format.hpp"
#include "common/launch.hpp"
#include "service/row_output.hpp"
#include "analysis/summary.hpp"

namespace trajectory {

// The launches of four ranges: every combination, the speed changing slowest and the mass fastest,
// all under the same conditions.
struct launch_grid {
  value_range v, a, st, m;
  conditions c = {};

  // Returns how many launches there are; INT64_MAX for more than that.
  std::int64_t size() const;
  // Returns launch i; requires 0 <= i < size().
  launch at(std::int64_t i) const;
};

// One model's row for one launch: its text, and when the launch has no answer, the line that
// says why (without the program's name).
struct summary_row_text {
  std::string text;
  std::string failure;
};

// Returns the row of the summary compute() gives for the model and launch p, with the line that
// says why when it has no answer (failed(), or with missing_too any launch that rises but has no
// flight). A failure of the computation itself (a library's domain error, an overflow) is caught
// here, in the thread that met it, and makes a row without numbers that says why. Running out of
// memory is no row's failure but the whole run's: std::bad_alloc goes on to the caller.
template <class Compute>
summary_row_text guarded_row(model_kind model, const launch& p, output_format format, bool missing_too,
                             Compute compute) {
  summary s{model, p, 0, {}, 0};
  std::string why;
  try {
    s = compute();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!why.empty()) {
    s = {model, p, 0, {}, 0};
    s.flight.outcome = flight_outcome::computation_failed;
    return {summary_row(format, s), failure_line(s) + " (" + why + ")"};
  }
  const bool missing = failed(s) || (missing_too && s.flight.outcome == flight_outcome::grounded);
  if (!missing && s.flight.outcome == flight_outcome::flew && !std::isfinite(s.range_error)) {
    // A blank range error is said, never left without a word.
    return {summary_row(format, s), failure_line(s) +
                                        "no range error: the exact flight it is measured against passes the largest "
                                        "double"};
  }
  return {summary_row(format, s), missing ? failure_line(s) : std::string()};
}

// Returns the row of the model's summary for p under c, as guarded_row gives it.
summary_row_text summarize_row(model_kind model, const launch& p, const conditions& c, output_format format);

// Writes the rows of every launch of the grid and every model, in order, to out, each row without
// an answer followed by its report. The rows are computed on up to jobs threads, a few launches
// at a time and never many ahead of the output, so that memory does not grow with the grid; the
// work stops once the output has failed or a stop signal has come. Returns true when any row had
// no answer. A failure outside the rows' own computations is thrown, once the threads are done.
// With progress, a terminal on standard error shows how far it has come (see progress_line).
bool sweep(const launch_grid& grid, std::span<const model_kind> models, output_format format, unsigned jobs,
           row_output& out, bool progress = false);

}  // namespace trajectory
