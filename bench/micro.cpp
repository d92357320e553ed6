// Micro-benchmarks: the number writer side by side with the C library and the standard library,
// one step of each scheme, a flight summary's cost per step against it, whole listings of about
// a million points into sinks that only count, so memory stays flat however long the listing is,
// the launch reader on long input, and a Monte Carlo's normal draws and statistics per value.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "models/exact/closed_form.hpp"
#include "common/launch.hpp"
#include "common/launch_reader.hpp"
#include "models/linear/linear_drag.hpp"
#include "common/listing.hpp"
#include "common/reader.hpp"
#include "common/writer.hpp"
#include "models/quadratic/quadratic_drag.hpp"
#include "tests/recorder.hpp"
#include "common/stepping.hpp"
#include "analysis/normal_draws.hpp"
#include "analysis/spread_stats.hpp"
#include "analysis/summary.hpp"

namespace {

// A real flight path: 20 m/s at 45 degrees, mass 1, about 28,900 steps of 0.0001 s.
constexpr trajectory::launch short_flight{20, 45, 0.0001, 1};
// The same flight in 1,000,002 steps (bench/run gives the programs 0.000003: 962,049 steps).
constexpr trajectory::launch long_flight{20, 45, 0.00000288614, 1};

// Returns the coordinates, x and y in turn, of the points trajectory_quadratic lists for
// short_flight.
std::vector<double> path_values() {
  recorder out;
  trajectory::stepping<trajectory::quadratic_drag>{}(short_flight, out);
  std::vector<double> values;
  for (const recorded_point& p : out.points) {
    values.push_back(p.x);
    values.push_back(p.y);
  }
  return values;
}

// Returns count values of either sign whose decimal exponents spread evenly over [-300, 300]
// (tiny and huge magnitudes, all printed in scientific notation but a few); fixed seed.
std::vector<double> wide_values(std::size_t count) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-300, 300);
  std::vector<double> values;
  for (std::size_t i = 0; i < count; ++i) {
    const double magnitude = std::pow(10.0, exponent(random));
    values.push_back(i % 2 == 0 ? magnitude : -magnitude);
  }
  return values;
}

enum value_set { mix, path, wide };
const char* const set_names[] = {"mix", "path", "wide"};

// Returns the three sets, indexed by value_set. The mix is the flight path with one wide value
// after every four coordinates (a fifth of the numbers), in the order a listing meets them.
std::vector<std::vector<double>> make_sets() {
  const std::vector<double> p = path_values();
  const std::vector<double> w = wide_values(p.size());
  std::vector<double> m;
  for (std::size_t i = 0; i < p.size(); ++i) {
    m.push_back(p[i]);
    if (i % 4 == 3) m.push_back(w[i]);
  }
  return {m, p, w};
}

// Returns the values of a set, built once.
const std::vector<double>& values_of(value_set set) {
  static const std::vector<std::vector<double>> sets = make_sets();
  return sets[set];
}

// The three writers, each given a buffer of 32 characters.
char* write_ours(char* out, double value) { return trajectory::write_number(out, value, 3); }

// The C library's "%.6g" with the exponent widened to three digits: the same text as ours for
// every number of the sets (none is a not-a-number).
char* write_snprintf(char* out, double value) {
  char* end = out + std::snprintf(out, 32, "%.6g", value);
  char* const e = static_cast<char*>(std::memchr(out, 'e', static_cast<std::size_t>(end - out)));
  if (e != nullptr && end - e == 4) {  // "e+dd": one more digit
    e[4] = e[3];
    e[3] = e[2];
    e[2] = '0';
    ++end;
  }
  return end;
}

// The standard library's shortest general form with six digits (two-digit exponents).
char* write_to_chars(char* out, double value) {
  return std::to_chars(out, out + 32, value, std::chars_format::general, 6).ptr;
}

// Writes every value of a set in turn; reports the time per number.
template <char* (*Write)(char*, double)>
void write_numbers(benchmark::State& state, value_set set) {
  const std::vector<double>& values = values_of(set);
  char buffer[32];
  char* const out = buffer;
  benchmark::DoNotOptimize(out);
  for (auto _ : state) {
    for (const double value : values) {
      benchmark::DoNotOptimize(Write(out, value));
      benchmark::ClobberMemory();  // the text must really be written
    }
  }
  const auto numbers = static_cast<double>(state.iterations() * values.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(numbers));
  state.counters["per_number"] = benchmark::Counter(numbers, benchmark::Counter::kIsRate |
                                                                 benchmark::Counter::kInvert);
}

// A listing that takes the points and drops them: what is left is the scheme's arithmetic.
struct discarding_listing {
  std::size_t points = 0;
  void first(double x, double y) { point(x, y); }
  void open() {}
  void point(double x, double y) {
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    ++points;
  }
};

// Runs compute over short_flight; reports the time per step (one listed point).
template <class Compute>
void step(benchmark::State& state) {
  std::size_t points = 0;
  for (auto _ : state) {
    discarding_listing out;
    Compute{}(short_flight, out);
    points += out.points;
  }
  state.counters["per_point"] = benchmark::Counter(static_cast<double>(points),
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}

// Traces short_flight to its landing along path P (about 29,000 steps, the same as the step
// benchmarks list); reports the time per step looked at. Next to step/MODEL's per_point it shows
// what the summary adds to the path's own arithmetic: a few comparisons, no allocation or text.
template <trajectory::point_path P>
void summary(benchmark::State& state) {
  std::int64_t steps = 0;
  for (auto _ : state) {
    const trajectory::traced_flight flight = trajectory::trace_flight<P>(short_flight);
    benchmark::DoNotOptimize(flight);
    steps += flight.steps;
  }
  if (steps == 0) state.SkipWithError("the flight had no steps");
  state.counters["per_step"] = benchmark::Counter(static_cast<double>(steps),
                                                  benchmark::Counter::kIsRate |
                                                      benchmark::Counter::kInvert);
}

// Sinks that count the lines and bytes they are given and keep nothing.
struct counting_sinks {
  std::size_t lines = 0;
  std::size_t bytes = 0;
  void error(std::string_view line) { bytes += line.size(); }
  void open_file() {}
  void file(std::string_view line) {
    ++lines;
    bytes += line.size();
  }
};

// Lists long_flight whole, text and all, into counting sinks; reports the time per point.
// Memory stays flat: the sinks keep nothing.
template <class Compute>
void whole_listing(benchmark::State& state) {
  std::size_t lines = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    trajectory::listing<counting_sinks> out(3);
    Compute{}(long_flight, out);
    lines += out.sinks.lines;
    bytes += out.sinks.bytes;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["per_point"] = benchmark::Counter(static_cast<double>(lines),
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}

// Long input for the launch reader: head, then count copies of fill, then tail.
struct long_input {
  const char* name;
  std::string_view head;
  char fill;
  std::string_view tail;
};
const long_input long_inputs[] = {
    {"digits", "", '9', " 45 0.1 1"},       // one number of count digits, too large for a double
    {"zeros", "0.", '0', "1 45 0.1 1"},     // zeros after the point, then the first digit
    {"blanks", "", ' ', "20 45 0.1 1"},     // white space before the first number
};

// Feeds a launch reader the input with count fill bytes in pieces of 64 KiB, the way the
// programs read standard input; reports bytes per second. Nothing of the input is kept.
void read_long(benchmark::State& state, const long_input& in, std::size_t count) {
  const std::string piece(65536, in.fill);
  for (auto _ : state) {
    trajectory::launch_reader reader;
    reader.feed(in.head.data(), in.head.data() + in.head.size(), false);
    for (std::size_t left = count; left != 0;) {
      const std::size_t size = std::min(left, piece.size());
      reader.feed(piece.data(), piece.data() + size, false);
      left -= size;
    }
    reader.feed(in.tail.data(), in.tail.data() + in.tail.size(), true);
    benchmark::DoNotOptimize(reader.result());
  }
  const std::size_t bytes = in.head.size() + count + in.tail.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

}  // namespace

// Reports the time per call as per_value, for count calls an iteration.
void per_value(benchmark::State& state, std::size_t count) {
  state.counters["per_value"] = benchmark::Counter(static_cast<double>(state.iterations() * count),
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Draws of a Monte Carlo's samples, four a sample: a Philox block, a logarithm, a root and a cosine
// or sine each.
void normal_draws(benchmark::State& state) {
  constexpr std::size_t count = 4096;
  std::uint64_t sample = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < count; ++i, ++sample) {
      benchmark::DoNotOptimize(trajectory::standard_normal(12345, sample / 4, static_cast<std::uint32_t>(sample % 4)));
    }
  }
  per_value(state, count);
}

// Normal values, as a Monte Carlo's landings spread.
std::vector<double> spread_values(std::size_t count) {
  std::vector<double> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = 250 + 12 * trajectory::standard_normal(1, i, 0);
  return values;
}

// The first quantity_stats::kept_values values into fresh statistics: the exact part, which keeps
// them sorted.
void quantity_add_exact(benchmark::State& state) {
  const std::vector<double> values = spread_values(trajectory::quantity_stats::kept_values);
  for (auto _ : state) {
    trajectory::quantity_stats stats;
    for (const double x : values) stats.add(x);
    benchmark::DoNotOptimize(stats);
  }
  per_value(state, values.size());
}

// A million values into statistics whose histogram has taken over: the cost of each of the rest.
void quantity_add_histogram(benchmark::State& state) {
  const std::vector<double> values = spread_values(1'000'000);
  trajectory::quantity_stats stats;
  for (std::size_t i = 0; i <= trajectory::quantity_stats::kept_values; ++i) stats.add(values[i]);
  for (auto _ : state) {
    for (const double x : values) stats.add(x);
    benchmark::DoNotOptimize(stats);
  }
  per_value(state, values.size());
}

// A percentile read from the histogram, which walks its bins.
void quantity_percentile(benchmark::State& state) {
  trajectory::quantity_stats stats;
  for (const double x : spread_values(100'000)) stats.add(x);
  for (auto _ : state) benchmark::DoNotOptimize(stats.percentile(0.975));
}

void landing_add(benchmark::State& state) {
  const std::vector<double> values = spread_values(4096);
  trajectory::landing_stats stats;
  for (auto _ : state) {
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) stats.add(values[i], values[i + 1]);
    benchmark::DoNotOptimize(stats);
  }
  per_value(state, values.size() / 2);
}

int main(int argc, char** argv) {
  // Writers side by side for each set of values.
  for (const value_set set : {mix, path, wide}) {
    const std::string suffix = std::string("/") + set_names[set];
    benchmark::RegisterBenchmark(("write/write_number" + suffix).c_str(),
                                 write_numbers<write_ours>, set);
    benchmark::RegisterBenchmark(("write/snprintf" + suffix).c_str(),
                                 write_numbers<write_snprintf>, set);
    benchmark::RegisterBenchmark(("write/to_chars" + suffix).c_str(),
                                 write_numbers<write_to_chars>, set);
  }
  // A step and a summary's step are compared by bench/run: five repetitions each, and it takes
  // the medians, which other work on the machine disturbs least.
  const auto repeated = [](benchmark::internal::Benchmark* b) { b->Repetitions(5)->DisplayAggregatesOnly(true); };
  repeated(benchmark::RegisterBenchmark("step/quadratic", step<trajectory::stepping<trajectory::quadratic_drag>>));
  repeated(benchmark::RegisterBenchmark("step/linear", step<trajectory::stepping<trajectory::linear_drag>>));
  repeated(benchmark::RegisterBenchmark("step/exact", step<trajectory::closed_form>));
  repeated(benchmark::RegisterBenchmark("summary/quadratic",
                                        summary<trajectory::stepping_path<trajectory::quadratic_drag>>));
  repeated(benchmark::RegisterBenchmark("summary/linear", summary<trajectory::stepping_path<trajectory::linear_drag>>));
  repeated(benchmark::RegisterBenchmark("summary/exact", summary<trajectory::closed_form_path>));
  benchmark::RegisterBenchmark("listing/quadratic",
                               whole_listing<trajectory::stepping<trajectory::quadratic_drag>>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("listing/linear", whole_listing<trajectory::stepping<trajectory::linear_drag>>)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("listing/exact", whole_listing<trajectory::closed_form>)
      ->Unit(benchmark::kMillisecond);
  for (const long_input& in : long_inputs) {
    for (const int megabytes : {1, 10, 100}) {
      const std::string name = std::string("read/") + in.name + "/" + std::to_string(megabytes) + "MB";
      // Three repetitions: bench/run judges the best, which other work on the machine disturbs least.
      benchmark::RegisterBenchmark(name.c_str(), read_long, in, std::size_t{1000000} * megabytes)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(3)
          ->DisplayAggregatesOnly(true);
    }
  }

  benchmark::RegisterBenchmark("spread/standard_normal", normal_draws);
  benchmark::RegisterBenchmark("spread/quantity_add/exact", quantity_add_exact);
  benchmark::RegisterBenchmark("spread/quantity_add/histogram", quantity_add_histogram)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("spread/quantity_percentile", quantity_percentile);
  benchmark::RegisterBenchmark("spread/landing_add", landing_add);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
