// Statistics of a Monte Carlo's answers, taken one sample at a time in the samples' order, so that
// the same samples give the same figures to the last bit however they were computed; memory does
// not grow with the number of samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace trajectory {

// A histogram of a quantity's values, as a picture draws it: bins of equal width from low.
struct histogram {
  double low = 0;
  double width = 0;
  std::vector<std::int64_t> counts;
};

// The mean, standard deviation and percentiles of one quantity. It keeps the first 4096 values
// (32 KiB), then a histogram of 2^16 bins (512 KiB) in their place, however many values follow; one
// value far out widens every bin, which percentile_error shows. Its sums and its histogram are kept
// scaled by powers of two, from the values' size, so that values near the least or the greatest
// double keep their spread; at an ordinary size the scaling is exact and changes no bit.
class quantity_stats {
 public:
  // Takes the next sample's value; requires a finite x.
  void add(double x);

  std::int64_t count() const;
  // The mean; not a number without a sample.
  double mean() const;
  // The sample standard deviation (n − 1 in the divisor); 0 for one sample, not a number for none.
  double sd() const;
  // The q-quantile (0 <= q <= 1) of the values taken: exact (linear interpolation between order
  // statistics) for the first kept_values values or while all are equal, then from a histogram whose
  // bins span the values; its error is at most the width of one bin (see percentile_error). Not a
  // number without a sample.
  double percentile(double q) const;
  // The most the percentiles may be off: 0 while exact, then a bin's width, 1/32768 of the spread of
  // the values seen when the histogram started (the first 4097, or a run of equal values and the
  // first that differs), doubled each time a value fell outside its span, plus the rounding of
  // numbers of the values' size (at least that of the least double, for values near 0).
  double percentile_error() const;
  // The values' histogram in at most bins (>= 1) bins that cover them (adjacent bins summed), for a
  // picture; one bin of width 0 while all values are equal, none without any.
  histogram histogram_of(int bins) const;
  // The least and greatest value; not a number without a sample.
  double min() const;
  double max() const;

  // How many values are kept exactly before the histogram takes over, and its number of bins.
  static constexpr std::size_t kept_values = 4096;
  static constexpr std::size_t histogram_bins = 65536;
  // The scale of sums that have seen no value other than 0.
  static constexpr int no_scale = std::numeric_limits<int>::min();

 private:
  void start_histogram();
  void widen_to(double x);
  // Returns the index of the histogram's bin that holds x, within its span.
  std::size_t bin_of(double x) const;
  // Returns order statistic k (from 0) of the values as the histogram places it.
  double order_statistic(std::int64_t k) const;

  std::int64_t count_ = 0;
  // The mean and the sum of squared deviations from it, in units of 2^scale_ and 2^(2·scale_):
  // scale_ is the exponent of the largest value in size so far (none while all are 0).
  double mean_ = 0;
  double squares_ = 0;
  int scale_ = no_scale;
  double min_ = std::numeric_limits<double>::quiet_NaN();
  double max_ = std::numeric_limits<double>::quiet_NaN();
  // The first values, sorted, while the percentiles are exact; empty once the histogram took over.
  std::vector<double> kept_;
  // The histogram, once started: bins of width width_ from low_, both in units of 2^unit_; each
  // widening doubles the unit, so that the scaled figures keep their size.
  std::vector<std::int64_t> counts_;
  double low_ = 0;
  double width_ = 0;
  int unit_ = 0;
};

// The semi-axes (m) of an ellipse and the angle of its major axis, degrees from the x axis toward z,
// in (−90, 90]; 0 for a circle.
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

 private:
  std::int64_t count_ = 0;
  // The means in units of 2^scale_ and the sums of the products of deviations from them in units
  // of 2^(2·scale_), scale_ the exponent of the largest coordinate in size so far, as for
  // quantity_stats.
  int scale_ = quantity_stats::no_scale;
  double mean_x_ = 0;
  double mean_z_ = 0;
  double xx_ = 0;
  double zz_ = 0;
  double xz_ = 0;
};

// A proportion's 95% interval.
struct proportion_interval {
  double low = 0;
  double high = 0;
};

// Returns the Wilson score interval, 95%, of hits out of n (n > 0).
proportion_interval wilson_interval(std::int64_t hits, std::int64_t n);

}  // namespace trajectory
