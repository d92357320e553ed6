// A Monte Carlo's statistics taken one value at a time against slow, obvious references: the
// percentiles of the sorted values, two-pass means and deviations, the covariance's ellipse worked
// out by hand, Wilson's interval to 17 digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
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

// The same values at every size a double has: each scale's values are ordinary ones times 2^k,
// and the reference is the slow one of this file on the values brought back by hand to an ordinary
// size (exactly, even from below the least normal double), its figures then taken to the scale.
// Squared deviations of values near 1e-160 or 1e200 leave a double's range, and bins of values
// near 1e-320 are narrower than the least double: every figure must keep its spread regardless.
struct scale_case {
  std::string name;
  int k;                                  // the values are base(i)·2^k
  std::function<double(std::size_t)> base;  // an ordinary value
};

const std::vector<scale_case>& scale_cases() {
  static const std::vector<scale_case> table = [] {
    const std::function<double(std::size_t)> normal_base = [](std::size_t i) { return 250 + 12 * normal(i); };
    // A long right tail and a late value far below: the histogram widens both ways.
    const std::function<double(std::size_t)> widening = [](std::size_t i) {
      return i == 20'000 ? -500.0 : std::exp(1.5 * normal(i));
    };
    std::vector<scale_case> v;
    for (const auto& [name, k] : std::vector<std::pair<std::string, int>>{
             {"below the least normal double (1e-320)", -1066},
             {"near 1e-300", -1000},
             {"near 1e-160", -540},
             {"ordinary", 0},
             {"near 1e200", 656},
             {"near 1e300", 990}}) {
      v.push_back({name + ", normal", k, normal_base});
      v.push_back({name + ", widening", k, widening});
    }
    // 1e-320 spread by a tenth: a few hundred steps of the least double, whose bins of 1/32768 of
    // that spread are narrower than the least double.
    v.push_back({"a few hundred of the least double", -1066, [](std::size_t i) { return 10 + normal(i); }});
    // Both signs near the greatest double: the spread itself is past it.
    v.push_back({"both signs near the greatest double", 1023, [](std::size_t i) { return 3.8 * uniform(i) - 1.9; }});
    return v;
  }();
  return table;
}

const std::size_t scale_sizes[] = {2, 1000, 5000, 30'000};

TEST(QuantityStats, FiguresKeepTheirSpreadAtEveryScale) {
  const double least = std::numeric_limits<double>::denorm_min();
  for (const scale_case& c : scale_cases()) {
    for (const std::size_t n : scale_sizes) {
      const std::string name = c.name + ", " + std::to_string(n) + " values";
      quantity_stats stats;
      std::vector<double> back;  // the values taken, brought back to an ordinary size
      for (std::size_t i = 0; i < n; ++i) {
        const double x = std::ldexp(c.base(i), c.k);
        stats.add(x);
        back.push_back(std::ldexp(x, -c.k));
      }
      std::sort(back.begin(), back.end());
      double sum = 0;
      for (const double v : back) sum += v;
      const double mean = sum / static_cast<double>(n);
      double squares = 0;
      for (const double v : back) squares += (v - mean) * (v - mean);
      const double sd = std::sqrt(squares / static_cast<double>(n - 1));
      const double size = std::max(std::fabs(back.front()), std::fabs(back.back()));
      // A figure at the scale: the reference's, within the rounding of ordinary figures and of the
      // least double.
      const auto at_scale = [&](double v) { return std::ldexp(v, c.k); };
      const double rounding = at_scale(1e-12 * size) + least;
      EXPECT_NEAR(stats.mean(), at_scale(mean), rounding) << name;
      EXPECT_NEAR(stats.sd(), at_scale(sd), rounding) << name;
      EXPECT_GT(stats.sd(), 0) << name;
      // The percentiles within their bound, and that bound a small part of the values' spread.
      EXPECT_LE(stats.percentile_error(), at_scale((back.back() - back.front()) / 1000) + 2 * least) << name;
      for (const double q : quantiles) {
        EXPECT_NEAR(stats.percentile(q), at_scale(reference_percentile(back, q)),
                    stats.percentile_error() + at_scale(1e-14 * size) + least)
            << name << ", q " << q;
      }
      // The histogram: every value in some bin, as many bins as asked for where the values allow,
      // and below the least normal double, edges that rounding may merge but never a width of 0.
      const histogram h = stats.histogram_of(40);
      std::int64_t total = 0;
      for (const std::int64_t count : h.counts) total += count;
      EXPECT_EQ(total, static_cast<std::int64_t>(n)) << name;
      EXPECT_GT(h.width, 0) << name;
      EXPECT_TRUE(std::isfinite(h.low) && std::isfinite(h.width)) << name;
      if (n > 2) {
        EXPECT_GE(h.counts.size(), 20u) << name;
      }
      if (c.k > -1022) {
        // Normal doubles: the edges, brought back, hold the values between them.
        const double slack = std::ldexp(stats.percentile_error(), -c.k) + 1e-12 * (back.back() - back.front());
        const double low = std::ldexp(h.low, -c.k), width = std::ldexp(h.width, -c.k);
        const auto between = [&](double from, double to) {
          return std::lower_bound(back.begin(), back.end(), to) - std::lower_bound(back.begin(), back.end(), from);
        };
        for (std::size_t b = 0; b < h.counts.size(); ++b) {
          const double from = low + static_cast<double>(b) * width;
          const double to = b + 1 == h.counts.size() ? back.back() + slack : from + width;
          EXPECT_GE(h.counts[b], between(from + slack, to - slack)) << name << ", bin " << b;
          EXPECT_LE(h.counts[b], between(from - slack, to + slack)) << name << ", bin " << b;
        }
      }
    }
  }
}

// At an ordinary size the scaling is exact: the figures are those of the values taken as they
// come, to the last bit (the kept answers depend on it). The reference is the plain one-pass sum
// the statistics used before they were scaled.
TEST(QuantityStats, OrdinaryFiguresAreThoseOfTheUnscaledSums) {
  for (const scale_case& c : scale_cases()) {
    if (c.k != 0) continue;
    quantity_stats stats;
    double mean = 0, squares = 0;
    for (std::size_t i = 0; i < 30'000; ++i) {
      const double x = c.base(i);
      stats.add(x);
      const double deviation = x - mean;
      mean += deviation / static_cast<double>(i + 1);
      squares += deviation * (x - mean);
    }
    EXPECT_EQ(stats.mean(), mean) << c.name;
    EXPECT_EQ(stats.sd(), std::sqrt(squares / (30'000 - 1))) << c.name;
  }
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

// The ellipse of normal landings at every size a double has, against the covariance of the
// landings brought back by hand to an ordinary size, its eigenvalues worked out apart.
TEST(LandingStats, EllipseKeepsItsSizeAtEveryScale) {
  const double k95 = 2.4477468306808165;
  for (const int k : {-1066, -1000, -540, 0, 656, 990}) {
    landing_stats stats;
    std::vector<std::pair<double, double>> back;
    for (std::size_t i = 0; i < 2000; ++i) {
      const double x = std::ldexp(200 + 8 * normal(i), k);
      const double z = std::ldexp(-3 + 2 * normal(i + 5000) + 0.4 * normal(i), k);
      stats.add(x, z);
      back.emplace_back(std::ldexp(x, -k), std::ldexp(z, -k));
    }
    double mx = 0, mz = 0;
    for (const auto& [x, z] : back) {
      mx += x;
      mz += z;
    }
    mx /= static_cast<double>(back.size());
    mz /= static_cast<double>(back.size());
    double a = 0, d = 0, b = 0;
    for (const auto& [x, z] : back) {
      a += (x - mx) * (x - mx);
      d += (z - mz) * (z - mz);
      b += (x - mx) * (z - mz);
    }
    const double n1 = static_cast<double>(back.size() - 1);
    a /= n1;
    d /= n1;
    b /= n1;
    const double trace = a + d, det = a * d - b * b;
    const double big = trace / 2 + std::sqrt(trace * trace / 4 - det), small = det / big;
    const trajectory::ellipse e = stats.ellipse95();
    const double least = std::numeric_limits<double>::denorm_min();
    EXPECT_NEAR(e.major, std::ldexp(k95 * std::sqrt(big), k), std::ldexp(1e-9 * std::sqrt(big), k) + least) << k;
    EXPECT_NEAR(e.minor, std::ldexp(k95 * std::sqrt(small), k), std::ldexp(1e-9 * std::sqrt(big), k) + least) << k;
    EXPECT_GT(e.minor, 0) << k;
    EXPECT_NEAR(e.angle, std::atan2(2 * b, a - d) / 2 * 180 / std::numbers::pi, 1e-6) << k;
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
