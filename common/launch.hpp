// The four launch parameters, how they are read, and the step count they give.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace trajectory {

// The 3.14159 is part of the programs' arithmetic: step counts and digits depend on it.
inline constexpr double pi = 3.14159;
inline constexpr double g = 9.8;

struct launch {
  double v = 0;   // speed
  double a = 0;   // angle above the horizontal, degrees
  double st = 0;  // time step
  double m = 0;   // mass
};

// Returns the launch angle in radians.
inline double theta(double a) { return a * pi / 180; }

// Returns 2·t/st truncated toward zero, t being the drag-free time to the top of the flight.
// A quotient that is not finite or does not fit 32 bits gives INT32_MIN (no steps at all).
std::int32_t step_count(const launch& p);

// Reads the four launch parameters from text that may arrive in pieces. After a failed number
// nothing more is read and every later parameter stays 0.
class launch_reader {
 public:
  // Returns how many leading bytes of [first, last) were used; requires the bytes not used by the
  // last call to be passed again first. at_end says no byte follows last.
  std::size_t feed(const char* first, const char* last, bool at_end) noexcept;

  bool done() const noexcept { return count_ == 4 || failed_; }
  const launch& result() const noexcept { return params_; }

 private:
  launch params_;
  int count_ = 0;
  bool failed_ = false;
};

}  // namespace trajectory
