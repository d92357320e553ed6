// The Monte Carlo's random numbers: Philox4x32-10 against its authors' known answers, and the
// normal draws' moments, quantiles and independence over a million draws.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "analysis/normal_draws.hpp"

using trajectory::philox4x32_10;
using trajectory::standard_normal;

namespace {

// The known-answer vectors published with Philox by Salmon, Moraes, Dror & Shaw (SC 2011) in their
// Random123 distribution: counter and key all zeros, all ones, and the digits of pi (the
// hexadecimal fraction 243f6a88 85a308d3 ... taken as counter then key).
TEST(Philox, GivesThePublishedBlocks) {
  struct known_answer {
    std::array<std::uint32_t, 4> counter;
    std::array<std::uint32_t, 2> key;
    std::array<std::uint32_t, 4> block;
  };
  const known_answer answers[] = {
      {{0, 0, 0, 0}, {0, 0}, {0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}},
      {{0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff},
       {0xffffffff, 0xffffffff},
       {0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}},
      {{0x243f6a88, 0x85a308d3, 0x13198a2e, 0x03707344},
       {0xa4093822, 0x299f31d0},
       {0xd16cfe09, 0x94fdcceb, 0x5001e420, 0x24126ea1}},
  };
  for (const known_answer& a : answers) EXPECT_EQ(philox4x32_10(a.counter, a.key), a.block);
}

// The first pair of draws of sample 0 under seed 0 is the block of counter 0, key 0 above, made
// into uniforms u = (top 53 bits of words 0:1 or 2:3 + 1/2) / 2^53 and put through Box–Muller:
// √(−2 ln u1)·cos(2π u2) and ·sin(2π u2), worked out to 40 digits. A change of the mapping would
// change every Monte Carlo's answers.
TEST(StandardNormal, IsBoxMullerOfTheBlock) {
  EXPECT_NEAR(standard_normal(0, 0, 0), -0.12151797595308135, 1e-15);
  EXPECT_NEAR(standard_normal(0, 0, 1), -1.350032659857655, 1e-15);
}

constexpr std::uint64_t seed = 20261216;
constexpr int draws_per_sample = 4;
constexpr std::size_t samples = 250'000;  // a million draws in all

// Returns draws_per_sample draws of each of the first samples samples under the seed, sample by
// sample.
const std::vector<double>& draws() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    v.reserve(samples * draws_per_sample);
    for (std::uint64_t i = 0; i < samples; ++i) {
      for (std::uint32_t k = 0; k < draws_per_sample; ++k) v.push_back(standard_normal(seed, i, k));
    }
    return v;
  }();
  return values;
}

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// Returns the correlation of f(i) and g(i) over i in [0, n).
double correlation(std::size_t n, const std::function<double(std::size_t)>& f,
                   const std::function<double(std::size_t)>& g) {
  double sf = 0, sg = 0, sff = 0, sgg = 0, sfg = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = f(i), b = g(i);
    sf += a, sg += b, sff += a * a, sgg += b * b, sfg += a * b;
  }
  const double m = static_cast<double>(n);
  return (sfg / m - sf / m * sg / m) / std::sqrt((sff / m - sf * sf / m / m) * (sgg / m - sg * sg / m / m));
}

// Each bound is five standard errors of the statistic for a million normal draws.
TEST(StandardNormal, HasTheNormalsMoments) {
  const std::vector<double>& v = draws();
  const double n = static_cast<double>(v.size());
  double sum = 0;
  for (const double x : v) sum += x;
  const double mean = sum / n;
  double m2 = 0, m3 = 0, m4 = 0;
  for (const double x : v) {
    const double d = x - mean;
    m2 += d * d, m3 += d * d * d, m4 += d * d * d * d;
  }
  m2 /= n, m3 /= n, m4 /= n;
  EXPECT_NEAR(mean, 0, 5 / std::sqrt(n));
  EXPECT_NEAR(std::sqrt(m2), 1, 5 / std::sqrt(2 * n));
  EXPECT_NEAR(m3 / std::pow(m2, 1.5), 0, 5 * std::sqrt(6 / n));
  EXPECT_NEAR(m4 / (m2 * m2) - 3, 0, 5 * std::sqrt(24 / n));
}

TEST(StandardNormal, FallsBelowEachQuantileAsOftenAsTheNormal) {
  const std::vector<double>& v = draws();
  const double n = static_cast<double>(v.size());
  for (const double x : {-3.0, -1.959963984540054, -1.0, 0.0, 0.5, 1.644853626951472, 2.575829303549, 4.0}) {
    double below = 0;
    for (const double d : v) below += d < x;
    const double p = phi(x);
    EXPECT_NEAR(below / n, p, 5 * std::sqrt(p * (1 - p) / n)) << "below " << x;
  }
}

// Draws of one block (cos and sin of one angle, with one radius), of two blocks of a sample, and of
// neighbouring samples; the squares too, which would show a shared radius.
TEST(StandardNormal, DrawsAreUncorrelated) {
  const std::vector<double>& v = draws();
  const auto at = [&](std::size_t sample, int k) { return v[sample * draws_per_sample + k]; };
  const double bound = 5 / std::sqrt(static_cast<double>(samples - 1));
  struct pair_of_draws {
    int k;
    int other_k;
    std::size_t sample_offset;
  };
  for (const pair_of_draws p : {pair_of_draws{0, 1, 0}, {2, 3, 0}, {0, 2, 0}, {1, 3, 0}, {0, 0, 1}, {1, 1, 1}, {3, 0, 1}}) {
    const auto f = [&](std::size_t i) { return at(i, p.k); };
    const auto g = [&](std::size_t i) { return at(i + p.sample_offset, p.other_k); };
    EXPECT_NEAR(correlation(samples - 1, f, g), 0, bound) << p.k << " " << p.other_k << " " << p.sample_offset;
    const auto f2 = [&](std::size_t i) { return f(i) * f(i); };
    const auto g2 = [&](std::size_t i) { return g(i) * g(i); };
    EXPECT_NEAR(correlation(samples - 1, f2, g2), 0, bound) << p.k << " " << p.other_k << " " << p.sample_offset;
  }
}

// Another seed, or another sample, even one that differs only in the high half of its 64 bits,
// gives other numbers, uncorrelated with the first.
TEST(StandardNormal, AnotherSeedOrSampleGivesOtherNumbers) {
  constexpr std::size_t n = 20'000;
  constexpr std::uint64_t high = std::uint64_t{1} << 32;
  struct variant {
    std::uint64_t seed;
    std::uint64_t sample_offset;
  };
  for (const variant other : {variant{seed + 1, 0}, {seed + high, 0}, {seed, high}, {seed, n}}) {
    const auto f = [](std::size_t i) { return standard_normal(seed, i, static_cast<std::uint32_t>(i % 3)); };
    const auto g = [&](std::size_t i) {
      return standard_normal(other.seed, i + other.sample_offset, static_cast<std::uint32_t>(i % 3));
    };
    int equal = 0;
    for (std::size_t i = 0; i < n; ++i) equal += f(i) == g(i);
    EXPECT_EQ(equal, 0) << other.seed << " " << other.sample_offset;
    EXPECT_NEAR(correlation(n, f, g), 0, 5 / std::sqrt(static_cast<double>(n)));
  }
}

// The draws of a sample are the same in whichever thread asks for them, in whatever order.
TEST(StandardNormal, IsTheSameInAnyThread) {
  constexpr std::size_t n = 1000;
  std::vector<double> here(n), there(n);
  for (std::size_t i = 0; i < n; ++i) here[i] = standard_normal(seed, 7 * i, static_cast<std::uint32_t>(i % 5));
  std::thread worker([&] {
    for (std::size_t i = n; i-- > 0;) there[i] = standard_normal(seed, 7 * i, static_cast<std::uint32_t>(i % 5));
  });
  worker.join();
  EXPECT_EQ(here, there);
}

}  // namespace
