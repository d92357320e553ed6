// Fuzzes whole runs of the three programs: any standard input must give the same listing on both
// sinks, as many lines as the step count asks for, each line two numbers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "exact/closed_form.hpp"
#include "harness.hpp"
#include "launch_reader.hpp"
#include "linear/linear_drag.hpp"
#include "listing.hpp"
#include "quadratic/quadratic_drag.hpp"
#include "stepping.hpp"

namespace {

// Longer runs add time, not new behaviour: each step formats its point the same way.
constexpr std::int32_t max_steps = 5000;

using fuzz::input;

// Runs compute on p into memory and checks the listing; lines is how many it must have.
template <class Compute>
void check_run(const input& in, const char* program, Compute compute, const trajectory::launch& p,
               std::int64_t lines, int exponent_digits) {
  trajectory::listing<trajectory::memory_sinks> out(exponent_digits);
  compute(p, out);
  const std::string where = std::string(" (") + program + ")";
  if (!out.sinks.opened) in.fail("Res.txt was never opened" + where);
  if (out.sinks.error_text != out.sinks.file_text) in.fail("the two sinks differ" + where);

  std::int64_t count = 0;
  std::string_view rest = out.sinks.file_text;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    if (newline == std::string_view::npos) in.fail("the last line has no line break" + where);
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline + 1);
    ++count;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos ||
        !fuzz::is_number_text(line.substr(0, blank), exponent_digits) ||
        !fuzz::is_number_text(line.substr(blank + 1), exponent_digits)) {
      in.fail("line " + std::to_string(count) + " \"" + std::string(line) + "\" is not two numbers" +
              where);
    }
  }
  if (count != lines) {
    in.fail(std::to_string(count) + " lines listed, " + std::to_string(lines) + " expected" + where);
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

  const std::int32_t n = trajectory::step_count(p);
  if (n > max_steps) return 0;
  // Both exponent widths the environment can choose; the input's length picks one.
  const int exponent_digits = size % 2 == 0 ? 3 : 2;
  const std::int64_t steps = n < 0 ? 0 : n;
  check_run(in, "trajectory_quadratic", trajectory::stepping<trajectory::quadratic_drag>{}, p, steps + 1,
            exponent_digits);
  check_run(in, "trajectory_linear", trajectory::stepping<trajectory::linear_drag>{}, p, steps + 1,
            exponent_digits);
  check_run(in, "trajectory_exact", trajectory::closed_form{}, p, n > 1 ? n - 1 : 0, exponent_digits);
  return 0;
}
