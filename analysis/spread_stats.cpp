#include "analysis/spread_stats.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace trajectory {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Returns the q-quantile of sorted values by linear interpolation between order statistics, the
// order statistic k (from 0) given by at(k).
template <class OrderStatistic>
double interpolated_quantile(std::int64_t n, double q, OrderStatistic at) {
  const double rank = static_cast<double>(n - 1) * q;
  const auto below = std::min(static_cast<std::int64_t>(rank), n - 1);
  const double fraction = rank - static_cast<double>(below);
  const double low = at(below);
  if (below + 1 >= n || fraction == 0) return low;
  const double high = at(below + 1);
  const double gap = high - low;
  // Values of both signs near the greatest double: their gap alone would overflow.
  if (!std::isfinite(gap)) return (1 - fraction) * low + fraction * high;
  return low + fraction * gap;
}

// Returns the exponent by which a value that is not 0 is scaled, its own (2^e <= |x| < 2^(e+1)).
int exponent_of(double x) { return std::ilogb(x); }

// Returns the sums' new scale for the value x, and rescales the moments (first powers by 2^−d,
// second powers by 2^−2d) when x is larger than the scale so far. Rescaling only ever makes the
// sums smaller: what it rounds away is below what the new value adds.
template <std::size_t First, std::size_t Second>
void rescale_for(double x, int& scale, const std::array<double*, First>& first, const std::array<double*, Second>& second) {
  if (x == 0) return;
  const int e = exponent_of(x);
  if (e <= scale) return;
  if (scale != quantity_stats::no_scale) {
    for (double* v : first) *v = std::ldexp(*v, scale - e);
    for (double* v : second) *v = std::ldexp(*v, 2 * (scale - e));
  }
  scale = e;
}

// Returns x in units of 2^scale (no scale: all so far were 0, and so is x).
double scaled(double x, int scale) { return scale == quantity_stats::no_scale ? x : std::ldexp(x, -scale); }

// Returns a figure in units of 2^scale in plain units.
double unscaled(double x, int scale) { return scale == quantity_stats::no_scale ? x : std::ldexp(x, scale); }

// The most times a histogram can double: from bins of the least double's width to a span past the
// greatest double, with room to spare.
constexpr int most_doublings = std::numeric_limits<double>::max_exponent - std::numeric_limits<double>::min_exponent +
                               std::numeric_limits<double>::digits + 64;

}  // namespace

void quantity_stats::add(double x) {
  ++count_;
  rescale_for(x, scale_, std::array{&mean_}, std::array{&squares_});
  const double xs = scaled(x, scale_);
  const double deviation = xs - mean_;
  mean_ += deviation / static_cast<double>(count_);
  squares_ += deviation * (xs - mean_);
  if (count_ == 1) {
    min_ = max_ = x;
  } else {
    min_ = std::min(min_, x);
    max_ = std::max(max_, x);
  }
  if (counts_.empty()) {
    if (kept_.size() < kept_values) {
      kept_.insert(std::upper_bound(kept_.begin(), kept_.end(), x), x);
      return;
    }
    if (min_ == max_) return;  // all equal so far: the percentiles stay exact without more room
    start_histogram();
  }
  widen_to(x);
  ++counts_[bin_of(x)];
}

// The histogram spans twice the spread of the values so far (the kept ones, or a run of equal
// values and the first that differs), centred on them, so that the values to come usually fall
// inside without a widening. Its unit is the exponent of the larger end: the spread, at least an
// end's last place, is then neither 0 nor past the greatest double, whatever the values' size.
void quantity_stats::start_histogram() {
  unit_ = exponent_of(std::max(std::fabs(min_), std::fabs(max_)));
  const double low = std::ldexp(min_, -unit_), high = std::ldexp(max_, -unit_);
  const double spread = high - low;
  low_ = low + spread / 2 - spread;
  width_ = 2 * spread / static_cast<double>(histogram_bins);
  counts_.assign(histogram_bins, 0);
  for (const double v : kept_) ++counts_[bin_of(v)];
  // A run of equal values longer than the ones kept: the rest of the run.
  counts_[bin_of(kept_.front())] += count_ - 1 - static_cast<std::int64_t>(kept_.size());
  kept_.clear();
  kept_.shrink_to_fit();
}

// Doubles the span, merging pairs of bins, until it holds x: upward from low_ for a value above,
// downward for one below, so that the bins' edges stay edges. Each doubling doubles the unit
// rather than the scaled width, so that x in units, which halves each time, comes within a span
// that keeps its size; the bound on the doublings is never reached.
void quantity_stats::widen_to(double x) {
  constexpr std::size_t half = histogram_bins / 2;
  const double span = width_ * static_cast<double>(histogram_bins);
  for (int doubling = 0; doubling < most_doublings; ++doubling) {
    const double xs = std::ldexp(x, -unit_);
    if (xs > low_ + span) {
      for (std::size_t t = 0; t < half; ++t) counts_[t] = counts_[2 * t] + counts_[2 * t + 1];
      std::fill(counts_.begin() + half, counts_.end(), 0);
      low_ /= 2;
    } else if (xs < low_) {
      for (std::size_t t = histogram_bins; t-- > half;) {
        counts_[t] = counts_[2 * (t - half)] + counts_[2 * (t - half) + 1];
      }
      std::fill(counts_.begin(), counts_.begin() + half, 0);
      low_ = (low_ - span) / 2;
    } else {
      return;
    }
    ++unit_;
  }
}

std::size_t quantity_stats::bin_of(double x) const {
  const double place = std::floor((std::ldexp(x, -unit_) - low_) / width_);
  return std::min(static_cast<std::size_t>(std::max(place, 0.0)), histogram_bins - 1);
}

// The values of a bin are taken to lie evenly within it, each in the middle of its share; the least
// and the greatest are known.
double quantity_stats::order_statistic(std::int64_t k) const {
  if (k == 0) return min_;
  if (k == count_ - 1) return max_;
  std::int64_t before = 0;
  std::size_t bin = 0;
  while (before + counts_[bin] <= k) before += counts_[bin++];
  const double within = (static_cast<double>(k - before) + 0.5) / static_cast<double>(counts_[bin]);
  return std::ldexp(low_ + (static_cast<double>(bin) + within) * width_, unit_);
}

std::int64_t quantity_stats::count() const { return count_; }

double quantity_stats::mean() const { return count_ == 0 ? not_a_number : unscaled(mean_, scale_); }

double quantity_stats::sd() const {
  if (count_ < 2) return count_ == 0 ? not_a_number : 0;
  return unscaled(std::sqrt(squares_ / static_cast<double>(count_ - 1)), scale_);
}

double quantity_stats::percentile(double q) const {
  if (count_ == 0) return not_a_number;
  if (min_ == max_) return min_;
  if (counts_.empty()) {
    return interpolated_quantile(count_, q, [this](std::int64_t k) { return kept_[k]; });
  }
  const double estimate = interpolated_quantile(count_, q, [this](std::int64_t k) { return order_statistic(k); });
  return std::clamp(estimate, min_, max_);
}

// Beyond a bin's width: the rounding of placing a value in its bin and of the bin's edges, a few
// units in the last place of the span's ends; near 0, the rounding to the least double of the
// figures taken out of their units.
double quantity_stats::percentile_error() const {
  if (counts_.empty()) return 0;
  const double span = width_ * static_cast<double>(histogram_bins);
  const double size = std::max(std::fabs(low_), std::fabs(low_ + span));
  return std::ldexp(width_ * (1 + 0x1p-30) + size * 0x1p-50, unit_) + std::numeric_limits<double>::denorm_min();
}

// Bins are placed in the units of the values' larger end (the histogram's own, once started), so
// that no width is 0 within them; only the edges given back are rounded to doubles.
histogram quantity_stats::histogram_of(int bins) const {
  if (count_ == 0 || bins < 1) return {};
  if (min_ == max_) return {min_, 0, {count_}};
  if (counts_.empty()) {
    const int unit = exponent_of(std::max(std::fabs(min_), std::fabs(max_)));
    const double low = std::ldexp(min_, -unit);
    const double width = (std::ldexp(max_, -unit) - low) / bins;
    histogram out{min_, std::ldexp(width, unit), std::vector<std::int64_t>(static_cast<std::size_t>(bins), 0)};
    for (const double v : kept_) {
      const double place = std::floor((std::ldexp(v, -unit) - low) / width);
      ++out.counts[std::min(static_cast<std::size_t>(place), out.counts.size() - 1)];
    }
    return out;
  }
  const auto first = static_cast<std::size_t>(
      std::find_if(counts_.begin(), counts_.end(), [](std::int64_t c) { return c > 0; }) - counts_.begin());
  const auto last = static_cast<std::size_t>(
      counts_.rend() - std::find_if(counts_.rbegin(), counts_.rend(), [](std::int64_t c) { return c > 0; }) - 1);
  const std::size_t used = last - first + 1;
  const std::size_t group = (used + static_cast<std::size_t>(bins) - 1) / static_cast<std::size_t>(bins);
  histogram out{std::ldexp(low_ + static_cast<double>(first) * width_, unit_),
                std::ldexp(static_cast<double>(group) * width_, unit_),
                std::vector<std::int64_t>((used + group - 1) / group, 0)};
  for (std::size_t b = first; b <= last; ++b) out.counts[(b - first) / group] += counts_[b];
  return out;
}

double quantity_stats::min() const { return min_; }

double quantity_stats::max() const { return max_; }

void landing_stats::add(double x, double z) {
  ++count_;
  rescale_for(std::fabs(x) > std::fabs(z) ? x : z, scale_, std::array{&mean_x_, &mean_z_}, std::array{&xx_, &zz_, &xz_});
  const double xs = scaled(x, scale_), zs = scaled(z, scale_);
  const double n = static_cast<double>(count_);
  const double dx = xs - mean_x_;
  const double dz = zs - mean_z_;
  mean_x_ += dx / n;
  mean_z_ += dz / n;
  xx_ += dx * (xs - mean_x_);
  zz_ += dz * (zs - mean_z_);
  xz_ += dx * (zs - mean_z_);
}

std::int64_t landing_stats::count() const { return count_; }

// The eigenvalues of the covariance [[a, b], [b, d]] are m ± r, m = (a + d)/2, r = √(((a − d)/2)² + b²);
// the major axis leans by half the angle of (a − d, 2b).
ellipse landing_stats::ellipse95() const {
  if (count_ < 2) return {};
  const double n = static_cast<double>(count_ - 1);
  const double a = xx_ / n, d = zz_ / n, b = xz_ / n;
  const double middle = (a + d) / 2;
  const double reach = std::hypot((a - d) / 2, b);
  const double chi_square = -2 * std::log(0.05);  // χ² with two degrees of freedom, at 95%
  // A circle, up to the rounding of the sums, has no major axis: its angle would be the rounding's.
  const bool circle = reach <= 1e-12 * middle;
  return {unscaled(std::sqrt(chi_square * (middle + reach)), scale_),
          unscaled(std::sqrt(chi_square * std::max(middle - reach, 0.0)), scale_),
          circle ? 0 : std::atan2(2 * b, a - d) / 2 * 180 / std::numbers::pi};
}

proportion_interval wilson_interval(std::int64_t hits, std::int64_t n) {
  constexpr double z = 1.959963984540054;  // the normal's 97.5th percentile
  const double count = static_cast<double>(n);
  const double p = static_cast<double>(hits) / count;
  const double shrink = 1 + z * z / count;
  const double centre = (p + z * z / (2 * count)) / shrink;
  const double half = z * std::sqrt(p * (1 - p) / count + z * z / (4 * count * count)) / shrink;
  return {hits == 0 ? 0 : std::max(centre - half, 0.0), hits == n ? 1 : std::min(centre + half, 1.0)};
}

}  // namespace trajectory
