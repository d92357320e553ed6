#include "common/launch_reader.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <string>

using trajectory::launch;
using trajectory::launch_reader;
using trajectory::step_count;

namespace {

launch read_whole(const std::string& input) {
  launch_reader reader;
  reader.feed(input.data(), input.data() + input.size(), true);
  EXPECT_TRUE(reader.done());
  return reader.result();
}

// Feeds the text one byte at a time, as a slow pipe or terminal may deliver it.
launch read_bytewise(const std::string& input) {
  launch_reader reader;
  for (const char& c : input) {
    const std::size_t used = reader.feed(&c, &c + 1, false);
    if (reader.done()) break;
    EXPECT_EQ(used, 1u) << input;  // a piece is taken whole while reading goes on
  }
  reader.feed(nullptr, nullptr, true);
  EXPECT_TRUE(reader.done());
  return reader.result();
}

struct launch_case {
  std::string input;
  launch expected;
};

void expect_launch(const launch& got, const launch& expected, const std::string& input) {
  EXPECT_EQ(got.v, expected.v) << input;
  EXPECT_EQ(got.a, expected.a) << input;
  EXPECT_EQ(got.st, expected.st) << input;
  EXPECT_EQ(got.m, expected.m) << input;
}

}  // namespace

TEST(LaunchReader, ReadsFourNumbersAsTheyComeAndAfterAFailureNothingMore) {
  const launch_case cases[] = {
      {"20 45 0.1 1\n", {20, 45, 0.1, 1}},
      {"20\n45\n0.1\n1\n", {20, 45, 0.1, 1}},
      {"20 45 0.1 1", {20, 45, 0.1, 1}},          // no final line break
      {"\r\n\t 20\t45\v0.1\f1 trailing words", {20, 45, 0.1, 1}},
      {"5 x 1 2", {5, 0, 0, 0}},
      {"1.2.3 7 8", {1.2, 0.3, 7, 8}},
      {"1e400 1 2 3", {DBL_MAX, 0, 0, 0}},
      {"-1e400 1 2 3", {-DBL_MAX, 0, 0, 0}},
      {"1e-400 1 2 3", {0, 1, 2, 3}},               // too small is no failure
      {"1e 2 3 4", {0, 0, 0, 0}},
      {"20 45", {20, 45, 0, 0}},                    // input ends early
      {"", {0, 0, 0, 0}},
      {"   \n  ", {0, 0, 0, 0}},
      {"20 45 0.1 1e", {20, 45, 0.1, 0}},
      {"20 - 3 4", {20, 0, 0, 0}},
      {std::string("20 4\0" "5 1 1", 11), {20, 4, 0, 0}},
  };
  for (const auto& c : cases) {
    expect_launch(read_whole(c.input), c.expected, c.input);
    expect_launch(read_bytewise(c.input), c.expected, c.input);
  }
}

TEST(LaunchReader, StopsAfterTheFourthNumber) {
  const std::string input = "1 2 3 4 5 6";
  launch_reader reader;
  const std::size_t used = reader.feed(input.data(), input.data() + input.size(), false);
  EXPECT_TRUE(reader.done());
  EXPECT_EQ(input.substr(used), " 5 6");
}

TEST(LaunchReader, WaitsForTheEndOfANumberSplitAcrossPieces) {
  launch_reader reader;
  const std::string first = "20 45 0.1 1", second = "2\n";
  EXPECT_EQ(reader.feed(first.data(), first.data() + first.size(), false), first.size());
  EXPECT_FALSE(reader.done());  // "1" may go on as "12"
  EXPECT_EQ(reader.feed(second.data(), second.data() + second.size(), false), 1u);
  ASSERT_TRUE(reader.done());
  EXPECT_EQ(reader.result().m, 12);
}

TEST(StepCount, TruncatesTheDragFreeFlightTime) {
  struct row {
    launch p;
    std::int32_t n;
  };
  const row rows[] = {
      {{20, 45, 0.1, 1}, 28},
      {{9.8, 90, 1, 1}, 1},      // sin of the converted 90 degrees lies just below 1
      {{9.8, 30, 0.1, 1}, 9},
      {{20, 0, 0.1, 1}, 0},
      {{0, 45, 0.1, 1}, 0},
      {{20, 45, 0.000003, 1}, 962049},
      {{-20, 45, 0.1, 1}, -28},  // negative counts make no step
      {{20, 200, 0.1, 1}, -13},
      {{20, 45, 0, 1}, INT_MIN},                 // infinite quotient
      {{0, 0, 0, 0}, INT_MIN},                   // 0/0
      {{DBL_MAX, 45, 1, 1}, INT_MIN},
      {{20, 45, 1e-9, 1}, INT_MIN},              // beyond 32 bits
      {{20, 45, 2 * (20 / 9.8) * std::sin(45 * 3.14159 / 180) / 2147483647.5, 1}, 2147483647},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(step_count(r.p), r.n) << r.p.v << ' ' << r.p.a << ' ' << r.p.st;
  }
  EXPECT_GT(std::cos(trajectory::theta(90)), 0.0);  // a vertical launch keeps a small V[0]
}
