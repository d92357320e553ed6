// Black-box tests of trajectory spread: the built command, run in a scratch directory, against
// the distribution of a drag-free range, which is known in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "tests/command_run.hpp"

using namespace command_run;

namespace {

// Returns the csv's rows as maps from the header's names to the cells.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text) {
  const std::vector<std::vector<std::string>> rows = csv(text);
  std::vector<std::map<std::string, std::string>> named;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    std::map<std::string, std::string> row;
    for (std::size_t j = 0; j < rows[0].size() && j < rows[i].size(); ++j) row[rows[0][j]] = rows[i][j];
    named.push_back(row);
  }
  return named;
}

double Phi(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// A drag-free launch from the ground whose speed alone is uncertain: v ~ N(mu, sigma), at angle a,
// lands at R = k·v² with k = sin 2a / g.
struct drag_free_spread {
  double mu = 20, sigma = 1, angle = 30, g = 9.8;
  double k() const { return std::sin(2 * angle * std::numbers::pi / 180) / g; }
  double mean() const { return (mu * mu + sigma * sigma) * k(); }
  double sd() const { return k() * std::sqrt(4 * mu * mu * sigma * sigma + 2 * std::pow(sigma, 4)); }
  // The q-quantile of R, from v's (v stays far above 0).
  double quantile(double z) const { return k() * std::pow(mu + z * sigma, 2); }
  // The chance of landing within r of D.
  double hit(double D, double r) const {
    return Phi((std::sqrt((D + r) / k()) - mu) / sigma) - Phi((std::sqrt((D - r) / k()) - mu) / sigma);
  }
};

TEST(Spread, ADragFreeRangeHasItsClosedFormDistribution) {
  const drag_free_spread d;
  const int n = 40'000;
  const double D = 36, r = 1;
  const outcome o = run({"spread", "20~1", "30", "0.01", "1", "--model", "air", "--cd", "0", "--diameter", "0.1",
                         "--samples", std::to_string(n), "--target", "36", "--radius", "1", "--format", "csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const auto rows = csv_rows(o.out);
  ASSERT_EQ(rows.size(), 1u);
  const auto& row = rows[0];
  EXPECT_EQ(row.at("model"), "air");
  EXPECT_EQ(row.at("samples"), std::to_string(n));
  EXPECT_EQ(row.at("left_out"), "0");
  const double se_mean = d.sd() / std::sqrt(n);
  EXPECT_NEAR(number(row.at("range_mean")), d.mean(), 4 * se_mean);
  // R is nearly normal here: the sd's standard error is about sd/√(2n).
  EXPECT_NEAR(number(row.at("range_sd")), d.sd(), 4 * d.sd() / std::sqrt(2.0 * n));
  // A quantile's standard error is √(q(1 − q)/n) over the density there; for v's quantile that is
  // σ·√(q(1 − q)/n)/φ(z), carried to R by dR/dv = 2kv.
  const auto quantile_se = [&](double q, double z) {
    const double phi = std::exp(-z * z / 2) / std::sqrt(2 * std::numbers::pi);
    return d.sigma * std::sqrt(q * (1 - q) / n) / phi * 2 * d.k() * (d.mu + z * d.sigma);
  };
  const double z95 = 1.6448536269514722;
  EXPECT_NEAR(number(row.at("range_p50")), d.quantile(0), 4 * quantile_se(0.5, 0));
  EXPECT_NEAR(number(row.at("range_p05")), d.quantile(-z95), 4 * quantile_se(0.05, -z95));
  EXPECT_NEAR(number(row.at("range_p95")), d.quantile(z95), 4 * quantile_se(0.95, z95));
  // Without a wind across, nothing lands off the line of the shot.
  for (const char* key : {"drift_mean", "drift_sd", "drift_p05", "drift_p95", "ellipse_minor", "ellipse_angle"}) {
    EXPECT_EQ(number(row.at(key)), 0) << key;
  }
  // A line of landings: its 95% ellipse's long semi-axis is √5.99 sd of the range.
  EXPECT_NEAR(number(row.at("ellipse_major")), std::sqrt(-2 * std::log(0.05)) * d.sd(), 0.05 * d.sd());
  const double p = d.hit(D, r);
  const double hit = number(row.at("hit_fraction"));
  EXPECT_NEAR(hit, p, 4 * std::sqrt(p * (1 - p) / n));
  EXPECT_LT(number(row.at("hit_low")), p);
  EXPECT_GT(number(row.at("hit_high")), p);
  EXPECT_LT(number(row.at("hit_low")), hit);
  EXPECT_GT(number(row.at("hit_high")), hit);
}

TEST(Spread, TheSameSeedGivesTheSameBytesOnAnyNumberOfThreads) {
  const std::vector<std::string> question{"spread", "25~1", "30~2", "0.01", "--object", "football", "--wind", "0~3",
                                          "--crosswind", "0~2", "--samples", "3000", "--target", "50,1", "--radius",
                                          "3"};
  for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
           {"--format", "csv"}, {"--format", "json"}, {}, {"--list", "--format", "csv"}}) {
    std::vector<std::string> one = question, two = question;
    one.insert(one.end(), extra.begin(), extra.end());
    two.insert(two.end(), extra.begin(), extra.end());
    one.insert(one.end(), {"--jobs", "1"});
    two.insert(two.end(), {"--jobs", "2"});
    const outcome a = run(one), b = run(two);
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
  }
  std::vector<std::string> reseeded = question;
  reseeded.insert(reseeded.end(), {"--format", "csv", "--seed", "2"});
  std::vector<std::string> seeded = question;
  seeded.insert(seeded.end(), {"--format", "csv"});
  const outcome first = run(seeded), other = run(reseeded);
  ASSERT_EQ(other.status, 0) << other.err;
  EXPECT_NE(first.out, other.out);
  EXPECT_EQ(csv(first.out)[0], csv(other.out)[0]);
}

TEST(Spread, EachListedSampleIsTheSummaryOfItsDrawnNumbers) {
  const outcome o = run({"spread", "25~1", "30~2", "0.01", "--object", "football", "--wind", "0~3", "--samples",
                         "40", "--list", "--format", "csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::vector<std::vector<std::string>> rows = csv(o.out);
  ASSERT_EQ(rows.size(), 41u);
  ASSERT_EQ(rows[0][0], "sample");
  ASSERT_EQ(rows[0][1], "wind");
  ASSERT_EQ(rows[0][2], "model");
  for (const std::size_t i : {1u, 17u, 40u}) {
    const std::vector<std::string>& row = rows[i];
    EXPECT_EQ(row[0], std::to_string(i - 1));
    // The listed numbers are the drawn ones in their shortest form: asked again, they give the row.
    // The ball's own mass, which the row lists, goes with the ball.
    EXPECT_EQ(row[6], "0.43");
    const outcome again = run({"summary", row[3], row[4], row[5], "--object", "football", "--wind", row[1],
                               "--format", "csv"});
    ASSERT_EQ(again.status, 0) << again.err;
    // Every cell of the summary, by its name, the wind drawn among them once, where the row opens.
    const std::vector<std::vector<std::string>> summary = csv(again.out);
    ASSERT_EQ(summary.size(), 2u);
    ASSERT_EQ(summary[0].size() + 1, rows[0].size());
    for (std::size_t k = 0; k < summary[0].size(); ++k) {
      const auto listed = std::ranges::find(rows[0], summary[0][k]);
      ASSERT_NE(listed, rows[0].end()) << summary[0][k];
      EXPECT_EQ(row[static_cast<std::size_t>(listed - rows[0].begin())], summary[1][k])
          << "sample " << row[0] << ": " << summary[0][k];
    }
  }
}

TEST(Spread, SamplesWithoutAnAnswerAreCountedSaidAndLeftOut) {
  // A speed of 1 ± 2 m/s draws below 0 about three times in ten.
  const outcome o = run({"spread", "1~2", "45", "0.01", "1", "--model", "exact", "--samples", "1000", "--format",
                         "csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto rows = csv_rows(o.out);
  ASSERT_EQ(rows.size(), 1u);
  const long answered = std::stol(rows[0].at("samples")), left_out = std::stol(rows[0].at("left_out"));
  EXPECT_EQ(answered + left_out, 1000);
  EXPECT_NEAR(left_out, 1000 * Phi(-0.5), 60);
  EXPECT_NE(o.err.find("exact: " + std::to_string(left_out) + " of 1000 samples have no answer"), std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("SPEED drew -"), std::string::npos) << o.err;
  EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1);
  EXPECT_GE(number(rows[0].at("range_p05")), 0);
}

// A speed known to a tenth at any size a double has: the drag-free flight time, 2·v·sin a/g, is
// spread by a tenth of its mean too, however tiny or huge (below 1e-300 the least double's steps
// make it coarse), and where the range is not 0 or past the greatest double its ellipse is not 0.
// At 5,000 samples the percentiles come from a histogram.
TEST(Spread, FiguresKeepTheirSpreadAtAnySize) {
  const struct {
    const char* speed;
    bool ranged;  // v²·sin 2a/g is within a double's range
  } cases[] = {{"1e-320~1e-321", false}, {"1e-160~1e-161", true}, {"20~2", true}, {"1e150~1e149", true}};
  for (const auto& c : cases) {
    const outcome o = run({"spread", c.speed, "45", "0.01", "1", "--model", "drag-free", "--samples", "5000",
                           "--jobs", "1", "--format", "csv"});
    ASSERT_EQ(o.status, 0) << c.speed << ": " << o.err;
    const auto rows = csv_rows(o.out);
    ASSERT_EQ(rows.size(), 1u) << c.speed;
    const auto& row = rows[0];
    const double mean = number(row.at("flight_time_mean")), sd = number(row.at("flight_time_sd"));
    EXPECT_NEAR(sd / mean, 0.1, 0.01) << c.speed;
    const double p05 = number(row.at("flight_time_p05")), p50 = number(row.at("flight_time_p50")),
                 p95 = number(row.at("flight_time_p95"));
    // A normal's 5% and 95% points, 1.645 sd either side of the median.
    EXPECT_NEAR((p95 - p05) / (2 * 1.645 * sd), 1, 0.05) << c.speed;
    EXPECT_NEAR(p50 / mean, 1, 0.01) << c.speed;
    if (c.ranged) {
      EXPECT_GT(number(row.at("range_sd")), 0) << c.speed;
      EXPECT_GT(number(row.at("ellipse_major")), 0) << c.speed;
    }
  }
}

// A launch drawn above the heights the standard atmosphere covers has no answer: about a quarter
// of heights 19,000 ± 1,500 m over a ground at 500 m.
TEST(Spread, ALaunchDrawnAboveTheAtmosphereIsLeftOut) {
  const outcome o = run({"spread", "1", "-90", "0.01", "--object", "golf-ball", "--height", "19000~1500", "--altitude",
                         "500", "--samples", "400", "--model", "air", "--format", "csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  const auto rows = csv_rows(o.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NEAR(std::stol(rows[0].at("left_out")), 400 * Phi(-500.0 / 1500), 40);
  EXPECT_NE(o.err.find("m), above the 20000 m the standard atmosphere covers"), std::string::npos) << o.err;
}

TEST(Spread, BadInputIsAUsageErrorNamingTheParameter) {
  const std::vector<std::string> base{"spread", "20", "45", "0.01", "1"};
  const struct {
    std::vector<std::string> args;
    std::string named;
  } cases[] = {
      {{"spread", "20~-1", "45", "0.01", "1"}, "SPEED: "},
      {{"spread", "20~nan", "45", "0.01", "1"}, "SPEED: "},
      {{"spread", "20", "45~", "0.01", "1"}, "ANGLE: "},
      {{"spread", "20", "45", "0.01~inf", "1"}, "STEP: "},
      {{"spread", "-20~1", "45", "0.01", "1"}, "SPEED: "},
      {{"spread", "20", "45", "0.01", "1", "--samples", "0"}, "--samples: "},
      {{"spread", "20", "45", "0.01", "1", "--samples", "1e3"}, "--samples: "},
      {{"spread", "20", "45", "0.01", "1", "--seed", "-1"}, "--seed: "},
      {{"spread", "20", "45", "0.01", "1", "--target", "30", "--radius", "-1"}, "--radius: "},
      {{"spread", "20", "45", "0.01", "1", "--target", "30"}, "--target: "},
      {{"spread", "20", "45", "0.01", "1", "--radius", "1"}, "--radius: "},
      {{"spread", "20", "45", "0.01", "1", "--target", "x,1", "--radius", "1"}, "--target: "},
      {{"spread", "20", "45", "0.01", "1", "--model", "air", "--wind", "0~-3"}, "--wind: "},
      {{"spread", "20", "45", "0.01", "--object", "golf-ball~1"}, "--object: "},
      {{"spread", "20", "45", "0.01", "1", "--columns", "model"}, "--columns: "},
      {{"summary", "20~1", "45", "0.01", "1"}, "SPEED: "},
  };
  for (const auto& c : cases) {
    const outcome o = run(c.args);
    EXPECT_EQ(o.status, 2) << c.args[1];
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.rfind("trajectory: " + c.named, 0), 0u) << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
  }
}

TEST(Spread, TheTableShowsEachModelsFigures) {
  const outcome o = run({"spread", "20~1", "45", "0.01", "1", "--samples", "200", "--target", "40", "--radius", "2"});
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* model : {"quadratic: 200 samples", "linear: 200 samples", "exact: 200 samples"}) {
    EXPECT_NE(o.out.find(model), std::string::npos) << o.out;
  }
  for (const char* line : {"range (m)", "impact speed (m/s)", "95% landing ellipse", "hits: "}) {
    EXPECT_NE(o.out.find(line), std::string::npos) << o.out;
  }
}

}  // namespace
