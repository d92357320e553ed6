// trajectory_exact against its closed form evaluated to 50 digits, at every mass; and, where the
// form as written kept its digits, against what the program listed before, byte for byte.
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/multiprecision/cpp_bin_float.hpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child.hpp"
#include "models/exact/closed_form.hpp"
#include "common/launch.hpp"
#include "common/launch_reader.hpp"
#include "common/listing.hpp"
#include "tests/scratch.hpp"
#include "common/writer.hpp"

extern char** environ;

using trajectory::launch;

namespace {

using big = boost::multiprecision::cpp_bin_float_50;

// Returns (1 − e^−z)/z and (z − (1 − e^−z))/z² to 50 digits: from their power series
// Σ (−z)^j/(j + 1)! and Σ (−z)^j/(j + 2)! where those converge fast, else from the exponential,
// where the subtractions keep most digits.
std::pair<big, big> shares(const big& z) {
  if (abs(z) < 0.5) {
    big f1 = 0, f2 = 0;
    big term = 1;  // (−z)^j/(j + 1)!
    for (int j = 0; abs(term) > big("1e-60"); ++j) {
      f1 += term;
      f2 += term / (j + 2);
      term *= -z / (j + 2);
    }
    return {f1, f2};
  }
  const big lost = 1 - exp(-z);
  return {lost / z, (z - lost) / (z * z)};
}

struct point {
  double x, y;
};

struct exact_point {
  big x, y;
};

// The launch velocity as the program computes it, from which the reference starts too.
struct velocity {
  double V0, U0;
};
velocity programs_velocity(const launch& p) {
  return {std::cos(trajectory::theta(p.a)) * p.v, std::sin(trajectory::theta(p.a)) * p.v};
}

// Returns the closed form at time i·st to 50 digits, for the program's own doubles:
//   x = V0·t·f1(kt),   y = U0·t·f1(kt) − g·t²·f2(kt),   k = 0.001/m.
exact_point reference_point(const launch& p, std::int64_t i) {
  const velocity w = programs_velocity(p);
  const big t = big(i) * p.st;
  const big k = big(1) / 1000 / p.m;
  const auto [f1, f2] = shares(k * t);
  return {w.V0 * t * f1, w.U0 * t * f1 - big("9.8") * t * t * f2};
}

// Returns one unit in the sixth significant digit of size, the path's extent in one coordinate:
// the listing's error budget, since no relative error is possible near 0.
double sixth_digit(double size) { return size == 0 ? 0.0 : std::pow(10.0, std::floor(std::log10(size)) - 5); }

// The points a launch lists, by index from 1 (time i·st), that a check looks at: the first and last
// ones, those around the drag-free apex and a stride between, no more than about 120.
std::vector<std::int64_t> sampled_points(const launch& p) {
  const std::int64_t last = std::int64_t{trajectory::step_count(p)} - 1;
  std::set<std::int64_t> chosen;
  const auto add = [&](std::int64_t i) {
    if (i >= 1 && i <= last) chosen.insert(i);
  };
  for (std::int64_t i = 0; i < 30; ++i) {
    add(1 + i);
    add(last - i);
    add(last / 2 + i - 15);
  }
  for (std::int64_t i = 1; i <= 30; ++i) add(last * i / 31);
  return {chosen.begin(), chosen.end()};
}

// The largest error of a launch's listed points against the reference, in units of the sixth
// digit of the path's extent, per coordinate; the extent is the largest |x| and |y| of the
// reference over the points looked at, which can only make the unit smaller.
struct error_units {
  double x = 0, y = 0;
};
error_units listing_error(const launch& p, const std::vector<std::int64_t>& at, const std::vector<point>& got) {
  std::vector<exact_point> want;
  big size_x = 0, size_y = 0;
  for (const std::int64_t i : at) {
    want.push_back(reference_point(p, i));
    size_x = std::max(size_x, big(abs(want.back().x)));
    size_y = std::max(size_y, big(abs(want.back().y)));
  }
  const double unit_x = sixth_digit(static_cast<double>(size_x));
  const double unit_y = sixth_digit(static_cast<double>(size_y));
  error_units worst;
  const auto units = [](const big& error, double unit) {
    return unit == 0 ? (error == 0 ? 0.0 : INFINITY) : static_cast<double>(error / unit);
  };
  for (std::size_t l = 0; l < at.size(); ++l) {
    worst.x = std::max(worst.x, units(abs(got[l].x - want[l].x), unit_x));
    worst.y = std::max(worst.y, units(abs(got[l].y - want[l].y), unit_y));
  }
  return worst;
}

// Returns the path's points at the given indices, ascending, from the program's path class.
std::vector<point> path_points(const launch& p, const std::vector<std::int64_t>& at) {
  std::vector<point> got;
  trajectory::closed_form_path path(p);
  std::int64_t i = 1;
  for (const std::int64_t wanted : at) {
    for (; i < wanted; ++i) path.step();
    got.push_back({path.x(), path.y()});
  }
  return got;
}

std::string describe(const launch& p) {
  std::ostringstream text;
  text.precision(17);
  text << p.v << ' ' << p.a << ' ' << p.st << ' ' << p.m;
  return text.str();
}

// Checks that each coordinate of the path class is within half a unit of the sixth digit of the
// path's extent, so that its listed six digits are within one.
void expect_precise(const launch& p) {
  const std::vector<std::int64_t> at = sampled_points(p);
  if (at.empty()) return;
  const error_units worst = listing_error(p, at, path_points(p, at));
  EXPECT_LE(worst.x, 0.5) << describe(p) << ": x";
  EXPECT_LE(worst.y, 0.5) << describe(p) << ": y";
}

// What a run of the built program left.
struct run_result {
  int status = -1;
  std::string out, err, file;
  bool file_exists = false;
};

// Runs trajectory_exact in a fresh directory with input on standard input; exponent_setting is
// PRINTF_EXPONENT_DIGITS, or null for none.
run_result run_exact(const std::string& input, const char* exponent_setting) {
  scratch dir;
  write_file(dir.root() / "in", input);
  std::vector<std::string> env;
  if (exponent_setting != nullptr) env.push_back(std::string("PRINTF_EXPONENT_DIGITS=") + exponent_setting);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("PRINTF_EXPONENT_DIGITS=", 0) != 0 && entry.rfind("LC_", 0) != 0 && entry.rfind("LANG=", 0) != 0) {
      env.push_back(entry);
    }
  }
  const std::string in = dir.root() / "in", out = dir.root() / "out", err = dir.root() / "err";
  const int status = wait_child(start_child({TRAJECTORY_EXACT, {"trajectory_exact"}, std::move(env), dir.work(), [&] {
                                               redirect(0, in, O_RDONLY);
                                               redirect(1, out, O_WRONLY | O_CREAT | O_TRUNC);
                                               redirect(2, err, O_WRONLY | O_CREAT | O_TRUNC);
                                               for (int fd = 3; fd < 64; ++fd) close(fd);
                                             }}));
  run_result result;
  if (status == -1) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(dir.root() / "out");
  result.err = read_file(dir.root() / "err");
  result.file_exists = std::filesystem::exists(dir.work() / "Res.txt");
  if (result.file_exists) result.file = read_file(dir.work() / "Res.txt");
  return result;
}

// Returns the points of a listing's "x y" lines.
std::vector<point> parse_listing(const std::string& text) {
  std::vector<point> points;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    char* end = nullptr;
    const double x = std::strtod(line.c_str(), &end);
    points.push_back({x, std::strtod(end, nullptr)});
  }
  return points;
}

const std::string prompt = "Enter speed and angle and step of time and weight\n";

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// Returns the hash of what a run shows: standard output, standard error and Res.txt, each
// followed by a zero byte, a missing Res.txt as "\1absent".
std::string shown_hash(const std::string& out, const std::string& err, const std::string* file) {
  const std::string all = out + '\0' + err + '\0' + (file != nullptr ? *file : "\1absent") + '\0';
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a(all)));
  return hash;
}

}  // namespace

// The series route of the reference against the closed form as written, evaluated to 100 digits
// where its cancellation leaves more than 50 of them.
TEST(ExactReference, AgreesWithTheFormAsWritten) {
  using wide = boost::multiprecision::cpp_bin_float_100;
  for (const launch& p : {launch{20, 45, 0.1, 1}, launch{50, 45, 0.5, 1e6}, launch{7, 80, 0.001, 1e9},
                          launch{30, 150, 0.01, 0.05}, launch{20, 30, 0.1, 0.001}}) {
    const velocity w = programs_velocity(p);
    const std::int64_t last = std::int64_t{trajectory::step_count(p)} - 1;
    for (const std::int64_t i : {std::int64_t{1}, last / 2, last}) {
      const wide t = wide(i) * p.st;
      const wide M = wide(p.m) * 1000;
      const wide e = exp(-t / M);
      const wide x = (1 - e) * (w.V0 * M);
      const wide y = (1 - e) * (M * (w.U0 + M * wide("9.8"))) - M * wide("9.8") * t;
      const exact_point want = reference_point(p, i);
      EXPECT_LE(abs(x - wide(want.x)), wide("1e-45") * abs(x)) << describe(p) << " at " << i;
      EXPECT_LE(abs(y - wide(want.y)), wide("1e-45") * (w.U0 * t)) << describe(p) << " at " << i;
    }
  }
}

// Masses 1e-3 … 1e300 (every decade, and three points in each where the drag turns light), at
// angles 1° … 179° and steps 1e-4 … 1. The size of the path measures the error, so the
// vertical digits near the ground are not asked for.
TEST(ExactPrecision, EveryMassAngleAndStep) {
  std::vector<double> masses;
  for (int e = -3; e <= 30; ++e) masses.push_back(std::pow(10.0, e));
  for (int e = -1; e <= 12; ++e) {
    masses.push_back(2.2 * std::pow(10.0, e));
    masses.push_back(4.7 * std::pow(10.0, e));
  }
  for (int e = 40; e <= 300; e += 20) masses.push_back(std::pow(10.0, e));
  for (const double v : {0.3, 60.0}) {
    for (const double a : {1.0, 10.0, 45.0, 80.0, 90.0, 135.0, 179.0}) {
      for (const double st : {1e-4, 0.003, 0.1, 1.0}) {
        for (const double m : masses) expect_precise({v, a, st, m});
      }
    }
  }
}

// Masses of either sign, steps and speeds of either sign (a negative step lists a climb that a
// negative speed gives), and the largest doubles.
TEST(ExactPrecision, SignsAndExtremes) {
  for (const launch& p : {launch{20, 45, 0.01, -1e6}, launch{20, 45, 0.01, -2e3}, launch{-20, 45, -0.01, 1e6},
                          launch{-20, 45, -0.01, 100}, launch{20, -45, -0.01, 1e9}, launch{20, 180, 1e-6, 1},
                          launch{3e8, 45, 1e3, 1e20}, launch{20, 45, 0.1, 1e308}, launch{1e-3, 45, 1e-7, 1}}) {
    expect_precise(p);
  }
}

// The same through the built program's text, every listed point: within one unit of the sixth
// digit of the path's extent.
TEST(ExactPrecision, ProgramListing) {
  for (const launch& p : {launch{50, 45, 0.5, 1e6}, launch{20, 30, 0.01, 1e300}, launch{1, 45, 0.01, 100},
                          launch{20, 180, 1e-6, 1}, launch{7, 60, 0.001, 1e12}, launch{20, 45, 0.1, 1}}) {
    const std::vector<point> listed = parse_listing(run_exact(describe(p) + "\n", nullptr).file);
    const auto count = static_cast<std::size_t>(trajectory::closed_form::listed_points(p));
    ASSERT_EQ(listed.size(), count) << describe(p);
    std::vector<std::int64_t> at(count);
    for (std::size_t l = 0; l < count; ++l) at[l] = static_cast<std::int64_t>(l) + 1;
    const error_units worst = listing_error(p, at, listed);
    EXPECT_LE(worst.x, 1.0) << describe(p) << ": x";
    EXPECT_LE(worst.y, 1.0) << describe(p) << ": y";
  }
}

TEST(ExactPrecision, HeavyLaunchRisesOnceAndFalls) {
  // Drag a billionth of gravity: the heights of a drag-free throw, up to 63.8 m.
  const std::vector<point> listed = parse_listing(run_exact("50 45 0.5 1e6\n", nullptr).file);
  ASSERT_EQ(listed.size(), 13u);
  const auto top = std::max_element(listed.begin(), listed.end(), [](point a, point b) { return a.y < b.y; });
  EXPECT_NEAR(top->y, 63.7, 0.1);
  for (auto p = listed.begin() + 1; p != listed.end(); ++p) {
    EXPECT_EQ(p->y > (p - 1)->y, p <= top) << "point " << p - listed.begin() + 1;
  }
}

// Launches where the closed form as written kept every listed digit, or that list nothing, with
// what the program made for them before it had the light-drag form (tests/data). Each is listed
// in this process as the program lists it, and every tenth also by the built program.
TEST(ExactPrecision, ListsAsBeforeWhereTheFormAsWrittenKeptItsDigits) {
  std::ifstream table(TRAJECTORY_EXACT_LISTINGS);
  ASSERT_TRUE(table) << TRAJECTORY_EXACT_LISTINGS;
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    // input | setting | status | bytes | hash
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t bar = line.find(" | ", start);
      fields.push_back(line.substr(start, bar - start));
      if (bar == std::string::npos) break;
      start = bar + 3;
    }
    ASSERT_EQ(fields.size(), 5u) << line;
    const std::string input = fields[0] + "\n";
    const std::string setting = fields[1] == "\"\"" ? "" : fields[1];
    const char* const exponent_setting = fields[1] == "-" ? nullptr : setting.c_str();

    trajectory::launch_reader reader;
    reader.feed(input.data(), input.data() + input.size(), true);
    trajectory::listing<trajectory::memory_sinks> listing(trajectory::exponent_digits(exponent_setting));
    trajectory::closed_form{}(reader.result(), listing);
    EXPECT_EQ(fields[2], "0") << line;
    EXPECT_EQ(std::to_string(listing.sinks.file_text.size()), fields[3]) << line;
    EXPECT_EQ(shown_hash(prompt, listing.sinks.error_text, &listing.sinks.file_text), fields[4]) << line;

    if (rows % 10 == 0) {
      const run_result r = run_exact(input, exponent_setting);
      EXPECT_EQ(std::to_string(r.status), fields[2]) << line;
      EXPECT_EQ(std::to_string(r.file_exists ? static_cast<long long>(r.file.size()) : -1), fields[3]) << line;
      EXPECT_EQ(shown_hash(r.out, r.err, r.file_exists ? &r.file : nullptr), fields[4]) << "program: " << line;
    }
    ++rows;
  }
  EXPECT_GT(rows, 500);
}
