// The flight paths against physics: analytic solutions, limits, and the programs against each other.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/launch.hpp"
#include "tests/measure.hpp"
#include "tests/reference_paths.hpp"

using trajectory::launch;

namespace {

auto quadratic_path(const launch& p) { return flight_path(p, trajectory::stepping<trajectory::quadratic_drag>{}); }
auto linear_path(const launch& p) { return flight_path(p, trajectory::stepping<trajectory::linear_drag>{}); }
auto exact_path(const launch& p) { return flight_path(p, trajectory::closed_form{}); }

// Returns true when a and b are the same double, any not-a-number matching any other (the listing
// writes every one as "nan").
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

}  // namespace

TEST(PointCount, SteppingListsNPlusOneAndClosedFormNMinusOne) {
  struct row {
    launch p;
    std::size_t stepping, exact;
  };
  const row rows[] = {
      {{20, 45, 0.1, 1}, 29, 27},
      {{9.8, 90, 1, 1}, 2, 0},     // n = 1
      {{20, 0, 0.1, 1}, 1, 0},     // n = 0
      {{20, 45, 0, 1}, 1, 0},      // no finite step count
      {{-20, 45, 0.1, 1}, 1, 0},   // negative step count
      {{20, 270, 0.1, 1}, 1, 0},
      {{0, 0, 0, 0}, 1, 0},        // input that ended before the first number
  };
  for (const auto& r : rows) {
    EXPECT_EQ(quadratic_path(r.p).size(), r.stepping) << r.p.v << ' ' << r.p.a << ' ' << r.p.st;
    EXPECT_EQ(linear_path(r.p).size(), r.stepping) << r.p.v << ' ' << r.p.a << ' ' << r.p.st;
    EXPECT_EQ(exact_path(r.p).size(), r.exact) << r.p.v << ' ' << r.p.a << ' ' << r.p.st;
    // What the models say they list, which the trajectory command reports as points.
    EXPECT_EQ(trajectory::stepping<trajectory::quadratic_drag>::listed_points(r.p), static_cast<std::int64_t>(r.stepping));
    EXPECT_EQ(trajectory::closed_form::listed_points(r.p), static_cast<std::int64_t>(r.exact));
  }
}

TEST(FirstStep, LaunchMotionAndFirstStepDrag) {
  const double V0 = std::cos(trajectory::theta(30)) * 20;
  const double U0 = std::sin(trajectory::theta(30)) * 20;
  // So heavy that no drag is left: the first point is the launch velocity times one step, with no
  // fall from gravity in it.
  for (const auto& path : {quadratic_path({20, 30, 0.1, 1e300}), linear_path({20, 30, 0.1, 1e300})}) {
    EXPECT_DOUBLE_EQ(path[0].x, V0 * 0.1);
    EXPECT_DOUBLE_EQ(path[0].y, U0 * 0.1);
  }
  // Linear drag at angle 0: a single point (V0·st − (0.01/m)·V0·st², +0).
  const auto flat = linear_path({20, 0, 0.1, 2});
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_DOUBLE_EQ(flat[0].x, 20 * 0.1 - (0.01 / 2) * 20 * 0.1 * 0.1);
  EXPECT_EQ(flat[0].y, 0.0);
  EXPECT_FALSE(std::signbit(flat[0].y));
  // Quadratic drag along the launch direction: (0.01/m)·v·w0 per component.
  const auto q = quadratic_path({20, 30, 0.1, 2});
  EXPECT_NEAR(q[0].x, V0 * 0.1 - (0.01 / 2) * 20 * V0 * 0.01, 1e-12);
  EXPECT_NEAR(q[0].y, U0 * 0.1 - (0.01 / 2) * 20 * U0 * 0.01, 1e-12);
}

TEST(FirstStep, HorizontalQuadraticLaunchHasNoNotANumber) {
  // The first vertical drag term is c·U0·U0/sin θ, 0/0 at angle 0; its limit is 0.
  for (double m : {1.0, 1e-3}) {
    const auto path = quadratic_path({20, 0, 0.1, m});
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].y, 0.0);
    EXPECT_FALSE(std::signbit(path[0].y));
    EXPECT_DOUBLE_EQ(path[0].x, 20 * 0.1 - (0.01 / m) * 20 * 20 * 0.01);
  }
  // A vertical launch keeps its quotient form: cos θ is small but not zero.
  const auto up = quadratic_path({20, 90, 0.1, 1});
  EXPECT_TRUE(std::isfinite(up[0].x));
}

TEST(Drag, OpposesTheMotionInEveryDirection) {
  // Launched backward and upward: horizontal speed must fall, so each backward step is shorter
  // than the one before; with the square subtracted unsigned it would grow.
  const auto back = quadratic_path({30, 150, 0.01, 0.05});
  for (std::size_t l = 2; l < back.size(); ++l) {
    const double before = back[l - 1].x - back[l - 2].x;
    const double now = back[l].x - back[l - 1].x;
    ASSERT_LT(now, 0.0) << l;
    ASSERT_GT(now, before) << l;  // less negative
  }
  // Falling: drag acts upward, so the fall is slower than in vacuum and its speed stays below the
  // terminal speed √(g/k).
  const double k = 0.001 / 0.01;
  const auto fall = quadratic_path({20, 90, 0.001, 0.01});
  const double terminal = std::sqrt(9.8 / k);
  for (std::size_t l = 1; l < fall.size(); ++l) {
    const double w = (fall[l].y - fall[l - 1].y) / 0.001;
    ASSERT_GT(w, -terminal * 1.01) << l;
  }
}

TEST(Convergence, VerticalQuadraticDragAgainstTheAnalyticSolution) {
  for (double m : {1.0, 0.01}) {
    const double coarse = vertical_quadratic_error(20, 0.01, m);
    const double fine = vertical_quadratic_error(20, 0.001, m);
    EXPECT_GT(coarse / fine, 5.0) << "m " << m << ": " << coarse << " -> " << fine;
    EXPECT_LT(fine, 0.05 * (m == 1.0 ? 1 : 10)) << "m " << m;
  }
}

TEST(Convergence, LinearSteppingAgainstTheClosedForm) {
  for (double m : {1.0, 0.01}) {
    const double coarse = linear_vs_exact({20, 45, 0.01, m});
    const double fine = linear_vs_exact({20, 45, 0.001, m});
    EXPECT_GT(coarse / fine, 5.0) << "m " << m << ": " << coarse << " -> " << fine;
  }
}

TEST(ClosedForm, HorizontalPositionRisesToItsLimit) {
  for (const launch& p : {launch{20, 45, 0.1, 1}, launch{20, 10, 0.05, 0.01}, launch{50, 80, 0.5, 1e-4}}) {
    const auto path = exact_path(p);
    ASSERT_FALSE(path.empty());
    const double limit = (p.m / 0.001) * (std::cos(trajectory::theta(p.a)) * p.v);
    double previous = 0;
    for (const auto& point : path) {
      ASSERT_GE(point.x, previous);
      ASSERT_LE(point.x, limit);
      previous = point.x;
    }
  }
}

TEST(ClosedForm, NoDragLeftIsTheDragFreeParabola) {
  // At these masses the drag moves no digit of a double: x = V0·t, y = U0·t − g·t²/2.
  for (const double m : {1e20, 1e300, 1e308}) {
    const launch p{20, 30, 0.1, m};
    const auto path = exact_path(p);
    ASSERT_EQ(path.size(), 19u) << m;
    const double V0 = std::cos(trajectory::theta(p.a)) * p.v;
    const double U0 = std::sin(trajectory::theta(p.a)) * p.v;
    for (std::size_t l = 0; l < path.size(); ++l) {
      const double t = static_cast<double>(l + 1) * p.st;
      EXPECT_NEAR(path[l].x, V0 * t, 1e-14 * V0 * t) << m << ", line " << l + 1;
      EXPECT_NEAR(path[l].y, U0 * t - trajectory::g * t * t / 2, 1e-14 * U0 * t) << m << ", line " << l + 1;
    }
  }
}

TEST(ClosedForm, ZeroMassListsTheOrigin) {
  for (double a : {45.0, 135.0}) {
    const auto path = exact_path({20, a, 0.1, 0});
    ASSERT_EQ(path.size(), 27u);
    for (const auto& point : path) {
      EXPECT_EQ(point.x, 0.0);
      EXPECT_EQ(point.y, 0.0);
      EXPECT_EQ(std::signbit(point.x), a > 90);  // the sign of the horizontal launch component
    }
  }
}

// Every point of every program equals, bit for bit, the slow reference: the formulas as written
// over whole arrays. A change invisible at six digits (m·1000 for m/0.001, a reordered product,
// another velocity estimate) fails here. The exact program's closed form as written is checked
// where it keeps its digits; where the drag is too light for it, exact_precision_test checks the
// form that takes over.
TEST(Reference, EveryPointBitForBit) {
  const launch launches[] = {
      {20, 45, 0.1, 1},       // the README's example
      {20, 45, 0.01, 0.01},   // drag dominates
      {30, 150, 0.01, 0.05},  // backward
      {20, 90, 0.01, 1},      // straight up: cos θ small, not 0
      {20, 0, 0.1, 1},        // horizontal: no steps, the 0/0 limit
      {20, 30, 0.1, 1e300},   // so heavy that the drag vanishes
      {23.7, 41.3, 0.0001, 0.7},  // small step: thousands of points
      {50, 60, 1, 0.2},       // large step
      {13.1, 77.7, 0.0007, 3.3e3},
      {-20, 45, 0.1, 1},      // negative step count: no steps
      {20, 45, 0, 1},         // no finite step count
      {20, 135, 0.1, 0},      // zero mass
      {300, 70, 0.001, 0.002},  // drag thousands of times gravity
  };
  const auto expect_same = [](const std::vector<recorded_point>& got,
                              const std::vector<reference::point>& want, const launch& p,
                              const char* program) {
    ASSERT_EQ(got.size(), want.size()) << program << ' ' << p.v << ' ' << p.a << ' ' << p.st << ' ' << p.m;
    for (std::size_t l = 0; l < got.size(); ++l) {
      ASSERT_TRUE(same_bits(got[l].x, want[l].x) && same_bits(got[l].y, want[l].y))
          << program << ' ' << p.v << ' ' << p.a << ' ' << p.st << ' ' << p.m << ", line " << l + 1
          << ": " << got[l].x << ' ' << got[l].y << " instead of " << want[l].x << ' ' << want[l].y;
    }
  };
  for (const launch& p : launches) {
    expect_same(quadratic_path(p), reference::stepping(reference::drag::quadratic, p.v, p.a, p.st, p.m), p,
                "quadratic");
    expect_same(linear_path(p), reference::stepping(reference::drag::linear, p.v, p.a, p.st, p.m), p, "linear");
    if (trajectory::closed_form_as_written(p)) expect_same(exact_path(p), reference::exact(p.v, p.a, p.st, p.m), p, "exact");
  }
}
