// Statistics of a Monte Carlo's answers, taken one sample at a time in the samples' order, so that
// the same samples give the same figures to the last bit however they were computed; memory does
// not grow with the number of samples.
#pragma once

#include <cstdint>
#include <vector>

namespace trajectory {

// A histogram of a quantity's values, as a picture draws it: bins of equal width from low.
struct histogram {
  double low = 0;
  double width = 0;
  std::vector<std::int64_t> counts;
};

// The mean, standard deviation and percentiles of one quantity.
class quantity_stats {
 public:
  // Takes the next sample's value; requires a finite x.
  void add(double x);

  std::int64_t count() const;
  // The mean; not a number without a sample.
  double mean() const;
  // The sample standard deviation (n − 1 in the divisor); 0 for one sample, not a number for none.
  double sd() const;
  // The q-quantile (0 <= q <= 1) of the values taken, from a histogram whose bins span the values;
  // its error is at most the width of one bin (see percentile_error).
  double percentile(double q) const;
  // The most the percentiles may be off: a bin's width.
  double percentile_error() const;
  // The values' histogram in at most bins bins (adjacent bins summed), for a picture.
  histogram histogram_of(int bins) const;
  double min() const;
  double max() const;
};

// The semi-axes (m) of an ellipse and the angle of its major axis, degrees from the x axis toward z.
struct ellipse {
  double major = 0;
  double minor = 0;
  double angle = 0;
};

// Where the samples land: x downrange, z to the right; their means and covariance.
class landing_stats {
 public:
  void add(double x, double z);
  std::int64_t count() const;
  // The ellipse about the mean landing that holds 95% of the landings of a normal spread of the
  // same covariance: semi-axes √(χ²₂(0.95)·λ) of the covariance's eigenvalues λ. Zeros below two
  // samples.
  ellipse ellipse95() const;
};

// A proportion's 95% interval.
struct proportion_interval {
  double low = 0;
  double high = 0;
};

// Returns the Wilson score interval, 95%, of hits out of n (n > 0).
proportion_interval wilson_interval(std::int64_t hits, std::int64_t n);

}  // namespace trajectory
