// A Monte Carlo's statistics taken one value at a time against slow, obvious references: the
// percentiles of the sorted values, two-pass means and deviations, the covariance's ellipse worked
// out by hand, Wilson's interval to 17 digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/normal_draws.hpp"
#include "analysis/spread_stats.hpp"

using trajectory::histogram;
using trajectory::landing_stats;
using trajectory::quantity_stats;

namespace {

// Value i of n of a distribution; steady when the later values stay within twice the spread of
// the first ones, about their centre.
struct distribution {
  std::string name;
  std::function<double(std::size_t i, std::size_t n)> value;
  bool steady = false;
};

double normal(std::size_t i) { return trajectory::standard_normal(99, i, 0); }

double uniform(std::size_t i) { return 0.5 * (1 + std::erf(normal(i) / std::numbers::sqrt2)); }

const std::vector<distribution>& distributions() {
  static const std::vector<distribution> table = {
      {"normal", [](std::size_t i, std::size_t) { return 250 + 12 * normal(i); }, true},
      {"uniform", [](std::size_t i, std::size_t) { return -3 + 2 * uniform(i); }, true},
      // Log-normal: a long right tail, which the first values do not reach.
      {"skewed", [](std::size_t i, std::size_t) { return std::exp(1.5 * normal(i)); }},
      // One value a thousand deviations out, three quarters of the way along.
      {"late outlier", [](std::size_t i, std::size_t n) { return i == n * 3 / 4 ? -1000.0 : normal(i); }},
      {"constant", [](std::size_t, std::size_t) { return 3.25; }},
      {"two values", [](std::size_t i, std::size_t) { return i % 3 == 0 ? 7.0 : 6.5; }, true},
      // A run of equal values longer than those kept, then others.
      {"run, then spread", [](std::size_t i, std::size_t n) { return i < n * 3 / 4 ? 40.0 : 40 + normal(i); }},
  };
  return table;
}

const std::size_t sizes[] = {1, 2, 10, 4096, 4097, 100'000, 1'000'000};
const double quantiles[] = {0, 0.001, 0.025, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95, 0.975, 0.999, 1};

// The q-quantile of the sorted values, by linear interpolation between the order statistics at
// rank (n − 1)q.
double reference_percentile(const std::vector<double>& sorted, double q) {
  const double rank = q * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(rank));
  const std::size_t above = static_cast<std::size_t>(std::ceil(rank));
  return sorted[below] + (rank - static_cast<double>(below)) * (sorted[above] - sorted[below]);
}

struct filled {
  quantity_stats stats;
  std::vector<double> sorted;
  double first_spread = 0;  // of the values up to the one after the last kept
};

filled fill(const distribution& d, std::size_t n) {
  filled f;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = d.value(i, n);
    f.stats.add(x);
    f.sorted.push_back(x);
  }
  const auto end = f.sorted.begin() + static_cast<std::ptrdiff_t>(std::min(n, quantity_stats::kept_values + 1));
  const auto [low, high] = std::minmax_element(f.sorted.begin(), end);
  f.first_spread = *high - *low;
  std::sort(f.sorted.begin(), f.sorted.end());
  return f;
}

struct named_case {
  const distribution* d;
  std::string name;
  filled f;
};

// Each distribution at each size, filled once for all the tests.
const std::vector<named_case>& cases() {
  static const std::vector<named_case> all = [] {
    std::vector<named_case> v;
    for (const distribution& d : distributions()) {
      for (const std::size_t n : sizes) v.push_back({&d, d.name + ", " + std::to_string(n) + " values", fill(d, n)});
    }
    return v;
  }();
  return all;
}

// Runs check on each distribution at each size.
void for_each_case(const std::function<void(const filled&, const distribution&, const std::string&)>& check) {
  for (const named_case& c : cases()) check(c.f, *c.d, c.name);
}

bool all_equal(const std::vector<double>& sorted) { return sorted.front() == sorted.back(); }

TEST(QuantityStats, PercentilesAreWithinTheirBound) {
  for_each_case([](const filled& f, const distribution& d, const std::string& name) {
    const bool exact = f.sorted.size() <= quantity_stats::kept_values || all_equal(f.sorted);
    if (exact) {
      EXPECT_EQ(f.stats.percentile_error(), 0) << name;
    }
    // The bound itself: a bin of twice the spread of the first values in 2^16, while they are
    // steady.
    if (!exact && d.steady) {
      EXPECT_LE(f.stats.percentile_error(), f.first_spread / 32768 * 1.0001) << name;
    }
    const double rounding = 1e-14 * std::max(std::fabs(f.sorted.front()), std::fabs(f.sorted.back()));
    for (const double q : quantiles) {
      const double reference = reference_percentile(f.sorted, q);
      EXPECT_NEAR(f.stats.percentile(q), reference, f.stats.percentile_error() + rounding) << name << ", q " << q;
    }
    EXPECT_EQ(f.stats.min(), f.sorted.front()) << name;
    EXPECT_EQ(f.stats.max(), f.sorted.back()) << name;
    EXPECT_EQ(f.stats.count(), static_cast<std::int64_t>(f.sorted.size())) << name;
  });
}

// The bound against the percentiles' own sampling error at a million normal values: the median's
// standard error is √(π/2)·σ/√n, the least of any percentile's. The errors themselves are smaller
// still: a bin holds a couple of hundred values near the median.
TEST(QuantityStats, BoundIsWellUnderTheSamplingError) {
  const filled& f = cases()[6].f;
  ASSERT_EQ(cases()[6].name, "normal, 1000000 values");
  const double median_error = std::sqrt(std::numbers::pi / 2) * 12 / std::sqrt(1e6);
  EXPECT_GT(f.stats.percentile_error(), 0);
  EXPECT_LT(f.stats.percentile_error(), median_error / 4);
  for (const double q : quantiles) {
    EXPECT_NEAR(f.stats.percentile(q), reference_percentile(f.sorted, q), median_error / 10) << q;
  }
}

TEST(QuantityStats, MeanAndSdAreTheTwoPassOnes) {
  for_each_case([](const filled& f, const distribution&, const std::string& name) {
    const double n = static_cast<double>(f.sorted.size());
    double sum = 0;
    for (const double x : f.sorted) sum += x;
    const double mean = sum / n;
    double squares = 0;
    for (const double x : f.sorted) squares += (x - mean) * (x - mean);
    const double scale = std::max(std::fabs(f.sorted.front()), std::fabs(f.sorted.back()));
    EXPECT_NEAR(f.stats.mean(), mean, 1e-12 * scale) << name;
    if (f.sorted.size() == 1) {
      EXPECT_EQ(f.stats.sd(), 0) << name;
    } else {
      EXPECT_NEAR(f.stats.sd(), std::sqrt(squares / (n - 1)), 1e-12 * scale) << name;
    }
  });
}

// Each bin holds the values within it, give or take those within the percentiles' bound of its
// edges; no bin is left out, and there are no more bins than asked for.
TEST(QuantityStats, HistogramHoldsTheValues) {
  for_each_case([](const filled& f, const distribution&, const std::string& name) {
    for (const int bins : {1, 7, 40}) {
      const histogram h = f.stats.histogram_of(bins);
      ASSERT_FALSE(h.counts.empty()) << name;
      EXPECT_LE(h.counts.size(), static_cast<std::size_t>(bins)) << name;
      std::int64_t total = 0;
      for (const std::int64_t c : h.counts) total += c;
      EXPECT_EQ(total, static_cast<std::int64_t>(f.sorted.size())) << name;
      if (all_equal(f.sorted)) {
        EXPECT_EQ(h.low, f.sorted.front()) << name;
        EXPECT_EQ(h.counts.size(), 1u) << name;
        continue;
      }
      const double slack = f.stats.percentile_error() + 1e-12 * (f.sorted.back() - f.sorted.front());
      const auto between = [&](double from, double to) {
        return std::lower_bound(f.sorted.begin(), f.sorted.end(), to) -
               std::lower_bound(f.sorted.begin(), f.sorted.end(), from);
      };
      for (std::size_t b = 0; b < h.counts.size(); ++b) {
        const double from = h.low + static_cast<double>(b) * h.width;
        const double to = b + 1 == h.counts.size() ? f.sorted.back() + slack : from + h.width;
        EXPECT_GE(h.counts[b], between(from + slack, to - slack)) << name << ", bin " << b;
        EXPECT_LE(h.counts[b], between(from - slack, to + slack)) << name << ", bin " << b;
      }
    }
  });
}

TEST(QuantityStats, WithoutValuesGivesNotANumber) {
  const quantity_stats none;
  EXPECT_EQ(none.count(), 0);
  EXPECT_TRUE(std::isnan(none.mean()));
  EXPECT_TRUE(std::isnan(none.sd()));
  EXPECT_TRUE(std::isnan(none.percentile(0.5)));
  EXPECT_TRUE(std::isnan(none.min()));
  EXPECT_TRUE(none.histogram_of(10).counts.empty());
}

// Four points at ±a along an axis turned by the angle and ±b across it, about a centre far from
// the origin: their covariance (n − 1 = 3) has eigenvalues 2a²/3 and 2b²/3, and the ellipse holds
// 95% of a normal spread for √(−2 ln 0.05) = 2.4477468306808165 standard deviations along each
// axis.
TEST(LandingStats, EllipseOfAKnownCovariance) {
  struct ellipse_case {
    double a, b, degrees;
    double angle;  // expected, in (−90, 90]
  };
  const ellipse_case cases[] = {
      {30, 10, 30, 30},  {30, 10, -30, -30}, {30, 10, 150, -30}, {30, 10, 0, 0},   {30, 10, 90, 90},
      {30, 10, -90, 90}, {12, 12, 40, 0},    {25, 0, 60, 60},    {25, 0, -75, -75}, {0.5, 0.2, 89, 89},
  };
  const double k = 2.4477468306808165;
  for (const ellipse_case& c : cases) {
    const double t = c.degrees * std::numbers::pi / 180;
    const double ux = std::cos(t), uz = std::sin(t);
    landing_stats stats;
    const double x0 = 5000, z0 = -300;
    stats.add(x0 + c.a * ux, z0 + c.a * uz);
    stats.add(x0 - c.b * uz, z0 + c.b * ux);
    stats.add(x0 - c.a * ux, z0 - c.a * uz);
    stats.add(x0 + c.b * uz, z0 - c.b * ux);
    const trajectory::ellipse e = stats.ellipse95();
    const std::string name = std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.degrees);
    EXPECT_EQ(stats.count(), 4);
    EXPECT_NEAR(e.major, k * c.a * std::sqrt(2.0 / 3), 1e-9) << name;
    EXPECT_NEAR(e.minor, k * c.b * std::sqrt(2.0 / 3), 1e-6) << name;
    EXPECT_NEAR(e.angle, c.angle, 1e-6) << name;
    EXPECT_GT(e.angle, -90) << name;
    EXPECT_LE(e.angle, 90) << name;
  }
}

TEST(LandingStats, BelowTwoSamplesGivesZeros) {
  landing_stats stats;
  for (int i = 0; i < 2; ++i) {
    const trajectory::ellipse e = stats.ellipse95();
    EXPECT_EQ(e.major, 0);
    EXPECT_EQ(e.minor, 0);
    EXPECT_EQ(e.angle, 0);
    stats.add(100, 3);
  }
}

// Wilson's interval (p + z²/2n ± z√(p(1 − p)/n + z²/4n²)) / (1 + z²/n) worked out to 40 digits.
TEST(WilsonInterval, MatchesTheClosedForm) {
  struct wilson_case {
    std::int64_t hits, n;
    double low, high;
  };
  const wilson_case cases[] = {
      {0, 10, 0, 0.2775327998628892},
      {10, 10, 0.7224672001371108, 1},
      {5, 10, 0.236593090512564, 0.763406909487436},
      {81, 100, 0.72221154620935624, 0.87485248490231264},
      {1, 3, 0.061491944720396242, 0.79234039919795225},
  };
  for (const wilson_case& c : cases) {
    const trajectory::proportion_interval i = trajectory::wilson_interval(c.hits, c.n);
    EXPECT_NEAR(i.low, c.low, 1e-15) << c.hits << "/" << c.n;
    EXPECT_NEAR(i.high, c.high, 1e-15) << c.hits << "/" << c.n;
  }
}

}  // namespace
