#include "models/air/air.hpp"

#include <algorithm>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <boost/numeric/odeint/integrate/max_step_checker.hpp>
#include <boost/numeric/odeint/stepper/controlled_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/dense_output_runge_kutta.hpp>
#include <boost/numeric/odeint/stepper/generation.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>
#include <cmath>
#include <cstddef>
#include <limits>

#include "common/launch.hpp"
#include "common/work_limit.hpp"
#include "models/flight.hpp"

namespace trajectory {
namespace {

namespace odeint = boost::numeric::odeint;

using air_state = std::array<double, 6>;  // x, y, z, vx, vy, vz

// The equations of motion, counting how often they are evaluated.
struct air_motion {
  const air_launch& p;
  std::int64_t* evaluations;

  void operator()(const air_state& s, air_state& d, double t) const {
    ++*evaluations;
    const double rx = s[3] - p.wind;
    const double ry = s[4];
    const double rz = s[5] - p.crosswind;
    if (p.aero) {
      const vec3 a = air_forces{*p.aero, p.k}(t, s[1], {rx, ry, rz});
      d = {s[3], s[4], s[5], a.x, -p.gravity + a.y, a.z};
      return;
    }
    // A plain square root: hypot's care for overflow only matters past 1e154 m/s, where the
    // product overflows next and the flight ends as a state that is not finite. Without a wind
    // across, rz is 0 and adds nothing: the flight in the plane is the same to the last bit.
    const double drag = p.k * std::sqrt(rx * rx + ry * ry + rz * rz);
    d = {s[3], s[4], s[5], -drag * rx, -p.gravity - drag * ry, -drag * rz};
  }
};

using dense_stepper = decltype(odeint::make_dense_output(1.0, 1.0, odeint::runge_kutta_dopri5<air_state>()));

bool finite(const air_state& s) { return std::isfinite(s[0] + s[1] + s[2] + s[3] + s[4] + s[5]); }

bool valid(const air_launch& p, double tolerance) {
  return std::isfinite(p.vx) && std::isfinite(p.vy) && std::isfinite(p.height) && p.height >= 0 &&
         std::isfinite(p.k) && p.k >= 0 && std::isfinite(p.wind) && std::isfinite(p.gravity) && p.gravity > 0 &&
         std::isfinite(tolerance) && tolerance > 0 && std::isfinite(p.vz) && std::isfinite(p.crosswind) &&
         (!p.aero || (std::isfinite(p.aero->spin) && std::isfinite(p.aero->spin_axis) && p.aero->spin_decay > 0));
}

// Returns a first step for the integration from s0 (Hairer, Nørsett and Wanner's estimate, two
// evaluations): small enough that a fifth-order step's error is near the tolerance, so that a
// violent start (a huge drag) is not met with a long run of rejected steps, and a gentle one
// does not creep.
double first_step(const air_motion& motion, const air_state& s0, double tolerance) {
  const auto norm = [&](const air_state& v) {
    double largest = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
      largest = std::max(largest, std::fabs(v[i]) / (tolerance * (1 + std::fabs(s0[i]))));
    }
    return largest;
  };
  air_state f0;
  motion(s0, f0, 0);
  const double d0 = norm(s0);
  const double d1 = norm(f0);
  const double h0 = d0 < 1e-5 || d1 < 1e-5 ? 1e-6 : 0.01 * d0 / d1;
  air_state s1;
  air_state f1;
  for (std::size_t i = 0; i < s0.size(); ++i) s1[i] = s0[i] + h0 * f0[i];
  motion(s1, f1, h0);
  air_state change;
  for (std::size_t i = 0; i < s0.size(); ++i) change[i] = f1[i] - f0[i];
  const double d = std::max(d1, norm(change) / h0);
  const double h1 = d <= 1e-15 ? std::max(1e-6, h0 * 1e-3) : std::pow(0.01 / d, 1.0 / 5);
  return std::min(100 * h0, h1);
}

air_state state_at(const dense_stepper& stepper, double t) {
  air_state s;
  stepper.calc_state(t, s);
  return s;
}

// A time and the state of the dense output then.
struct timed_state {
  double t;
  air_state s;
};

// Returns the point of the last step, between a and b, where component c of the dense output is
// 0, given the states at a and b, whose components c have opposite signs or are 0. The point is
// the one of those evaluated whose component is nearest 0: the bracket has shrunk to a few
// units in the last place by then, and the state needs no evaluation of its own.
timed_state crossing(const dense_stepper& stepper, std::size_t c, const timed_state& a, const timed_state& b) {
  timed_state best = std::fabs(a.s[c]) <= std::fabs(b.s[c]) ? a : b;
  const auto component = [&](double t) {
    const timed_state at{t, state_at(stepper, t)};
    if (std::fabs(at.s[c]) < std::fabs(best.s[c])) best = at;
    return at.s[c];
  };
  std::uintmax_t iterations = 100;
  boost::math::tools::toms748_solve(component, a.t, b.t, a.s[c], b.s[c], boost::math::tools::eps_tolerance<double>(),
                                    iterations);
  return best;
}

// Returns the angle below the horizontal, in degrees, of a velocity whose horizontal component is
// along (its size, vx in the plane) and whose vertical part is vy. A level velocity
// gives 0, not −0.
double angle_below(double along, double vy) {
  const double down = vy == 0 ? 0.0 : -vy;
  return std::atan2(down, std::fabs(along)) * 180 / std::numbers::pi;
}

// Marks the flight landed at time t in state s. In the plane (vz = 0) the speed is the plane's
// own hypot, whose last bit a three-argument one need not keep.
void land(air_flight& f, double t, const air_state& s) {
  f.outcome = air_outcome::flew;
  f.flight_time = t;
  f.range = s[0];
  f.drift = s[2];
  f.impact_speed = s[5] == 0 ? std::hypot(s[3], s[4]) : std::hypot(s[3], s[4], s[5]);
  f.impact_angle = angle_below(std::hypot(s[3], s[5]), s[4]);
}

// Returns a flight that found no landing after the given work, for the given reason.
air_flight no_answer(air_stop stop, std::int64_t steps, std::int64_t evaluations) {
  air_flight f;
  f.outcome = air_outcome::no_answer;
  f.stop = stop;
  f.steps = steps;
  f.evaluations = evaluations;
  return f;
}

// Integrates the launch to its landing; calls reached(stepper, t) after each accepted step, with
// t the step's end or, on the last step, the landing. Gravity and drag only ever slow a climb, and
// a velocity that turns downward stays so, so there is one apex and the first downward crossing
// of the ground after it is the landing. Lift stronger than gravity can turn a falling ball up
// again; its apex is then the first turn, and its landing still the first crossing of the ground.
template <class Reached>
air_flight integrate(const air_launch& p, double tolerance, std::int64_t max_evaluations, Reached reached) {
  air_flight f;
  if (!valid(p, tolerance)) return f;
  f.apex_y = p.height;  // until it is seen to rise
  bool rising = p.vy > 0;
  if (!rising && p.height == 0) {
    land(f, 0, {0, 0, 0, p.vx, p.vy, p.vz});
    return f;
  }
  const air_motion motion{p, &f.evaluations};
  const air_state start{0, p.height, 0, p.vx, p.vy, p.vz};
  auto stepper = odeint::make_dense_output(tolerance, tolerance, odeint::runge_kutta_dopri5<air_state>());
  stepper.initialize(start, 0.0, first_step(motion, start, tolerance));
  try {
    while (f.evaluations < max_evaluations) {
      check_work_limit_every(f.steps);
      const auto [t0, t1] = stepper.do_step(motion);
      ++f.steps;
      const air_state& before = stepper.previous_state();
      const air_state& now = stepper.current_state();
      if (!finite(now)) return no_answer(air_stop::overflow, f.steps, f.evaluations);
      timed_state from{t0, before};  // the landing lies after it, where the path is above the ground
      const timed_state end{t1, now};
      if (rising && !(now[4] > 0)) {
        rising = false;
        from = crossing(stepper, 4, from, end);
        f.apex_time = from.t;
        f.apex_x = from.s[0];
        f.apex_y = from.s[1];
        f.apex_z = from.s[2];
      }
      if (!rising && !(now[1] > 0)) {
        // An apex too low for a double (a launch of almost no speed) is the landing itself.
        const timed_state landing = from.s[1] > 0 ? crossing(stepper, 1, from, end) : from;
        land(f, landing.t, landing.s);
        reached(stepper, landing.t);
        return f;
      }
      reached(stepper, t1);
    }
  } catch (const odeint::step_adjustment_error&) {
    // No step size met the tolerance. A motion that is not finite where the step stands has
    // overflowed, and shrinking the step cannot help it; else the tolerance is too tight.
    air_state slope;
    std::int64_t ignored = 0;
    air_motion{p, &ignored}(stepper.current_state(), slope, stepper.current_time());
    const bool overflowed = !finite(stepper.current_state()) || !finite(slope);
    return no_answer(overflowed ? air_stop::overflow : air_stop::tolerance, f.steps, f.evaluations);
  }
  return no_answer(air_stop::evaluations, f.steps, f.evaluations);
}

// Returns the flight's range, or NaN when it has none.
double range_or_nan(const air_flight& f) {
  return f.outcome == air_outcome::flew ? f.range : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

air_launch air_launch_at(double v, double a, double height, double k, double wind) {
  const double radians = a * std::numbers::pi / 180;
  return {v * std::cos(radians), v * std::sin(radians), height, k, wind};
}

air_flight air_flight_of(const air_launch& p, double tolerance, std::int64_t max_evaluations) {
  return integrate(p, tolerance, max_evaluations, [](const dense_stepper&, double) {});
}

air_flight air_path(const air_launch& p, double step, air_point_sink sink, double tolerance, std::int64_t every) {
  if (!(step > 0) || !std::isfinite(step) || every < 1) return air_flight{};
  std::int64_t next = every;  // the index of the next point to give
  return integrate(p, tolerance, max_air_evaluations, [&](const dense_stepper& stepper, double until) {
    // Counting each step's points the way the total is counted keeps the two in agreement.
    for (const std::int64_t last = listed_points(until, step); next <= last; next += every) {
      check_work_limit_every(next / every);
      const double t = static_cast<double>(next) * step;
      const air_state s = state_at(stepper, t);
      sink(t, s[0], s[1], s[2]);
    }
  });
}

std::vector<air_accuracy_row> air_accuracy_table(const air_launch& p) {
  const double reference = range_or_nan(air_flight_of(p, air_reference_tolerance));
  std::vector<air_accuracy_row> rows;
  for (const double tolerance : air_accuracy_tolerances) {
    const air_flight f = air_flight_of(p, tolerance);
    rows.push_back({tolerance, f, range_or_nan(f) - reference});
  }
  return rows;
}

double best_air_angle(double v, double height, double k, double wind, double tolerance) {
  const auto shortfall = [&](double a) {
    const air_flight f = air_flight_of(air_launch_at(v, a, height, k, wind), tolerance);
    return f.outcome == air_outcome::flew ? -f.range : 0.0;
  };
  std::uintmax_t iterations = 200;
  // Half a double's digits is all a maximum can be located to.
  return boost::math::tools::brent_find_minima(shortfall, 0.0, 90.0, std::numeric_limits<double>::digits / 2,
                                               iterations)
      .first;
}

}  // namespace trajectory
