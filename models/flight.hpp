// What every model's answer is made of: the flight from launch to landing, its summary, and the
// exact flight of a drag law that the stepping models are measured against. The stepping models
// trace their own points (trace_flight); the others fill in the same fields from their own forms.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/launch.hpp"
#include "common/model.hpp"
#include "common/work_limit.hpp"
#include "models/kind.hpp"

namespace trajectory {

// How far a summary follows a path before it gives up on its landing.
inline constexpr std::int64_t max_summary_steps = 100'000'000;

enum class flight_outcome {
  flew,        // rose above the ground and came down through it
  no_flight,   // never rose above the ground: the launch has no upward velocity
  grounded,    // a rising launch whose first point is not above the ground: it lands within the
               // first step, or the first step's drag throws it back
  unstable,    // a point that is not finite: the drag is too strong for the step
  step_bound,  // still in the air after max_summary_steps steps
  not_one_peak,  // fell and then rose again before it landed: its first dip is not the apex
  computation_failed,  // the computation itself failed (a library's domain error, no memory)
  evaluation_bound,    // the air model found no landing within max_air_evaluations
};

// The flight of one path, from the launch point (0, H) at time 0 down to the ground y = 0; point i
// is at time i·st.
struct traced_flight {
  flight_outcome outcome = flight_outcome::no_flight;
  std::int64_t steps = 0;   // how many points were looked at
  double flight_time = 0;   // the landing, interpolated linearly between the points around it
  double range = 0;
  double apex_x = 0;        // the highest point, refined by the parabola through it and its neighbours
  double apex_y = 0;
  double apex_time = 0;
  double impact_speed = 0;  // from the two points around the landing
  double impact_angle = 0;  // degrees below the horizontal
  double drift = 0;         // z at the landing, m, positive to the right; 0 but for the air model
  double apex_z = 0;        // z at the apex, as drift
};

namespace detail {

struct xy {
  double x, y;
};

// Returns how far the heights y1 and y0 of two neighbouring points (raised by H) may rise from
// rounding alone while the path falls. Each point carries a few roundings of its own height, and
// of H, of about ε times their size; the scheme's recurrence adds a few more each step. Sixteen of
// them bound it generously, while a path that really turns upward rises by far more: a step that
// throws it back moves it by its whole velocity times the step.
inline double rounding_bound(double y1, double y0, double H) {
  return 16 * std::numeric_limits<double>::epsilon() * (std::fabs(y1) + std::fabs(y0) + H);
}

// Returns a flight that ended without a landing after the given number of points.
inline traced_flight ended(flight_outcome outcome, std::int64_t steps) {
  traced_flight f;
  f.outcome = outcome;
  f.steps = steps;
  return f;
}

// Returns the flight whose apex is top (at step i), between before and after, and whose landing
// lies between the points last (step j − 1, above the ground) and now (step j, on or below it).
// prior is step j − 2, for the velocity at the landing.
traced_flight finish_flight(double st, std::int64_t i, xy before, xy top, xy after, std::int64_t j,
                            xy prior, xy last, xy now);

}  // namespace detail

// Returns the flight of path P for the launch p from height H (m, ≥ 0), the path raised by H,
// looking at no more than max_steps points. Keeps only the few points it needs, so its cost per
// step is the path's own. Gravity and drag only ever slow a climb, so a path has one peak: it
// rises while each point is higher than the one before, and the point before the first lower one
// is the apex (the launch point itself for a path that falls from the start). A path whose height
// falls and then rises again before it lands is never summarised as a flight: its first dip is
// not the apex.
template <point_path P>
traced_flight trace_flight(const launch& p, double H = 0, std::int64_t max_steps = max_summary_steps) {
  using detail::ended;
  const auto finite = [](detail::xy at) { return std::isfinite(at.x + at.y); };
  P path(p);
  detail::xy before{0, H};  // point i − 2
  detail::xy last{0, H};    // point i − 1: the launch point before the first step
  detail::xy now{path.x(), path.y() + H};
  std::int64_t i = 1;
  if (!finite(now)) return ended(flight_outcome::unstable, i);
  // A first point not above the ground never flew, or landed within the step; a rising launch
  // whose first point is not above its launch point was thrown back by the first step's drag.
  if (!(now.y > 0)) return ended(flight_outcome::no_flight, i);
  // Rounding alone can leave a point thrown back exactly to the launch height a hair above it.
  const double U0 = launch_velocity(p).U0;
  if (U0 > 0 && !(now.y - H > detail::rounding_bound(now.y, U0 * p.st, H))) return ended(flight_outcome::no_flight, i);

  while (now.y >= last.y) {
    if (i >= max_steps) return ended(flight_outcome::step_bound, i);
    check_work_limit_every(i);
    before = last;
    last = now;
    path.step();
    now = {path.x(), path.y() + H};
    ++i;
    if (!finite(now)) return ended(flight_outcome::unstable, i);
  }
  const std::int64_t top_step = i - 1;
  const detail::xy top = last, after = now;
  detail::xy prior = before;  // point i − 2 from here on

  // Falling: on to the first point on or below the ground, none higher than the one before.
  while (now.y > 0) {
    if (i >= max_steps) return ended(flight_outcome::step_bound, i);
    check_work_limit_every(i);
    prior = last;
    last = now;
    path.step();
    now = {path.x(), path.y() + H};
    ++i;
    if (!finite(now)) return ended(flight_outcome::unstable, i);
    if (now.y - last.y > detail::rounding_bound(now.y, last.y, H)) return ended(flight_outcome::not_one_peak, i);
  }
  return detail::finish_flight(p.st, top_step, before, top, after, i, prior, last, now);
}

// One model's answer for one launch.
struct summary {
  model_kind model;
  launch p;
  std::int64_t points;  // how many points the model's program lists; for air, those STEP apart
                        // after the launch up to the landing
  traced_flight flight;
  double range_error;   // range minus the exact range of the same drag law; when it flew. For
                        // air, an estimate: minus the range at a tolerance 1000 times tighter
};

// Returns true for a launch that flies from height H (m): one that rises from the ground (some
// speed, an angle inside (0, 180) degrees), or any launch from a height, if only straight down.
inline bool flies(const launch& p, double H) { return (p.v > 0 && p.a > 0 && p.a < 180) || H > 0; }

// Returns true for a summary that found no answer (a path that breaks down, that has no single
// peak, or no landing within the bound), as against a flight or a launch that does not fly.
inline bool failed(const summary& s) {
  return s.flight.outcome == flight_outcome::unstable || s.flight.outcome == flight_outcome::step_bound ||
         s.flight.outcome == flight_outcome::not_one_peak || s.flight.outcome == flight_outcome::computation_failed ||
         s.flight.outcome == flight_outcome::evaluation_bound;
}

// A flight from launch to landing; times in s, lengths in m, heights from the launch point.
struct exact_flight {
  double flight_time;
  double range;
  double apex_time;
  double apex_x;
  double apex_y;
  double impact_vx = 0;  // the velocity at the landing
  double impact_vy = 0;
};

// Returns the exact flight of a launch from height H by form(V0, U0, k, H), a drag law's closed
// form, with the launch velocity the programs compute (π as 3.14159, so that a program's difference
// from it is the program's own error) and k = drag_constant/m.
template <class Form>
exact_flight reference_flight(Form form, const launch& p, double H) {
  const auto [V0, U0] = launch_velocity(p);
  return form(V0, U0, drag_constant / p.m, H);
}

// A point of a flight path, m, and the time it is reached, s.
struct path_point {
  double x, y;
  double t = 0;
  double z = 0;  // to the right of the line of the shot; 0 but for the air model
};

// How far above the target height a path is at the target distance (reached), or by how much its
// landing falls short of that distance (negative).
struct at_distance {
  double over;
  bool reached;
};

// Returns where the line through (x0, y0) and (x1, y1) is at x.
inline double between(double x0, double y0, double x1, double y1, double x) {
  return x1 == x0 ? y1 : y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// Returns k such that every k-th of count points makes at most most of them (one at least).
inline std::int64_t thinning(std::int64_t count, std::int64_t most) {
  if (most <= 0) return std::max<std::int64_t>(count, 1) + 1;  // none of them
  // count / most rounded up, without count + most - 1, which overflows for the largest counts.
  return std::max<std::int64_t>(1, count / most + (count % most != 0 ? 1 : 0));
}

// The most points a model that reads its path off a closed form or an integration lists: as many
// as a stepping model follows. Such a model's answers do not depend on STEP; a finer step would
// only list points closer than anything it computes can tell apart, without end.
inline constexpr std::int64_t max_listed_points = max_summary_steps;

// Returns the spacing of such a model's points over a flight of that length: STEP, or, for a step
// that would list more than max_listed_points, the flight over max_listed_points.
inline double listing_step(double flight_time, double step) {
  if (!(flight_time / step > static_cast<double>(max_listed_points))) return step;
  const double even = flight_time / static_cast<double>(max_listed_points);
  // The quotient rounds either way; the next doubles down make the count max_listed_points itself.
  double spaced = even;
  for (int i = 0; i < 4 && spaced > 0 && std::floor(flight_time / spaced) < max_listed_points; ++i) {
    spaced = std::nextafter(spaced, 0.0);
  }
  return spaced > 0 ? spaced : even;
}

// Returns how many points such a model lists after the launch and up to the landing at time T:
// floor(T / STEP), at most max_listed_points; 0 for a count that is not a number.
inline std::int64_t listed_points(double flight_time, double step) {
  const double count = std::floor(flight_time / listing_step(flight_time, step));
  if (!(count >= 0)) return 0;
  return static_cast<std::int64_t>(std::min(count, static_cast<double>(max_listed_points)));
}

}  // namespace trajectory
