// Fuzzes whole runs of the three programs: for any standard input, every point each model lists
// must equal, bit for bit, the slow reference that writes the formulas out over whole arrays.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "models/exact/closed_form.hpp"
#include "fuzz/harness.hpp"
#include "common/launch_reader.hpp"
#include "models/linear/linear_drag.hpp"
#include "models/quadratic/quadratic_drag.hpp"
#include "common/stepping.hpp"
#include "tests/reference_paths.hpp"
#include "tests/recorder.hpp"

namespace {

// Longer runs add time, not new behaviour: every step is the same arithmetic.
constexpr std::int32_t max_steps = 5000;

using fuzz::input;

// Returns true when a and b are the same double; any not-a-number matches any other, as the
// listing writes every one as "nan".
bool same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Runs model on p and fails unless its points are exactly the reference's.
template <trajectory::flight_model Model>
void check_run(const input& in, const char* program, const Model& model, const trajectory::launch& p,
               const std::vector<reference::point>& want) {
  recorder out;
  model(p, out);
  const std::string where = std::string(" (") + program + ")";
  if (out.points.size() != want.size()) {
    in.fail(std::to_string(out.points.size()) + " points listed, " + std::to_string(want.size()) +
            " expected" + where);
  }
  for (std::size_t l = 0; l < want.size(); ++l) {
    if (!same(out.points[l].x, want[l].x) || !same(out.points[l].y, want[l].y)) {
      in.fail("point " + std::to_string(l + 1) + " is " + fuzz::describe(out.points[l].x) + " " +
              fuzz::describe(out.points[l].y) + ", the reference " + fuzz::describe(want[l].x) + " " +
              fuzz::describe(want[l].y) + where);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const input in{data, size};
  // An exactly sized copy, so a read past the end of standard input is reported.
  const std::unique_ptr<char[]> bytes(new char[size]);
  if (size != 0) std::memcpy(bytes.get(), data, size);
  trajectory::launch_reader reader;
  reader.feed(bytes.get(), bytes.get() + size, true);
  const trajectory::launch p = reader.result();
  if (trajectory::step_count(p) > max_steps) return 0;

  using trajectory::stepping;
  check_run(in, "trajectory_quadratic", stepping<trajectory::quadratic_drag>{}, p,
            reference::stepping(reference::drag::quadratic, p.v, p.a, p.st, p.m));
  check_run(in, "trajectory_linear", stepping<trajectory::linear_drag>{}, p,
            reference::stepping(reference::drag::linear, p.v, p.a, p.st, p.m));
  // Where the drag is too light for the closed form as written to keep its digits, the program
  // lists another form of it, which exact_precision_test measures against 50 digits.
  if (trajectory::closed_form_as_written(p)) {
    check_run(in, "trajectory_exact", trajectory::closed_form{}, p, reference::exact(p.v, p.a, p.st, p.m));
  } else {
    recorder out;
    trajectory::closed_form{}(p, out);
  }
  return 0;
}
