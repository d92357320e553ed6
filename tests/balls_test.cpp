// Black-box tests of balls compared side by side (--object a,b) and of the one mass a ball has:
// the built command, run in a scratch directory, against its answers for each ball alone and the
// closed form of the flight without drag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <numbers>
#include <string>
#include <vector>

#include "tests/command_run.hpp"

using namespace command_run;

namespace {

// Returns the csv's rows without its header.
std::vector<std::string> rows_of(const std::string& text) {
  std::vector<std::string> lines = split(text, '\n');
  if (!lines.empty()) lines.erase(lines.begin());
  std::erase(lines, "");
  return lines;
}

// Returns the cell of the named column in each row of the csv.
std::vector<std::string> column_of(const std::string& text, const std::string& name) {
  const std::vector<std::vector<std::string>> rows = csv(text);
  std::vector<std::string> cells;
  if (rows.empty()) return cells;
  const auto at = std::ranges::find(rows[0], name);
  EXPECT_NE(at, rows[0].end()) << name << " is no column";
  const auto column = static_cast<std::size_t>(at - rows[0].begin());
  for (std::size_t i = 1; i < rows.size(); ++i) cells.push_back(rows[i].at(column));
  return cells;
}

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

}  // namespace

// Each listing of several balls is the listings of each ball alone, one after the other, under one
// header: the balls change slowest.
TEST(Balls, SeveralBallsListEachBallsOwnRowsInTurn) {
  const std::vector<std::vector<std::string>> questions = {
      {"summary", "25", "40", "0.01", "--model", "air,drag-free"},
      {"sweep", "25", "30:50:10", "0.01", "--model", "air"},
      {"best", "25", "0.01", "--model", "air,drag-free"},
      {"aim", "20", "0.01", "--speed", "25", "--model", "air"},
  };
  for (const auto& question : questions) {
    const outcome both = run(with(question, {"--object", "football,shot-put", "--format", "csv"}));
    ASSERT_EQ(both.status, 0) << both.err;
    std::vector<std::string> expected;
    for (const char* ball : {"football", "shot-put"}) {
      const outcome alone = run(with(question, {"--object", ball, "--format", "csv"}));
      ASSERT_EQ(alone.status, 0) << alone.err;
      EXPECT_EQ(split(alone.out, '\n').front(), split(both.out, '\n').front()) << question[0] << ": one header";
      for (const std::string& row : rows_of(alone.out)) expected.push_back(row);
    }
    EXPECT_EQ(rows_of(both.out), expected) << question[0];
  }
  // A ball named twice is the one ball.
  const outcome twice = run({"summary", "25", "40", "0.01", "--object", "football,football", "--format", "csv"});
  const outcome once = run({"summary", "25", "40", "0.01", "--object", "football", "--format", "csv"});
  ASSERT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.out, once.out);
  // Without a model that spins, no note offers a spin.
  const outcome still = run({"summary", "25", "40", "0.01", "--object", "golf-ball", "--model", "drag-free"});
  ASSERT_EQ(still.status, 0) << still.err;
  EXPECT_EQ(still.err, "");
  // A ball nearly always struck with spin is noted as it is alone, wherever it stands in the list.
  const outcome spun = run({"summary", "60", "12", "0.01", "--object", "football,golf-ball", "--model", "air"});
  ASSERT_EQ(spun.status, 0) << spun.err;
  EXPECT_EQ(spun.err, "trajectory: note: a golf-ball is usually struck with spin; this answer is for one without "
                      "(--spin RPM gives it)\n");
}

// Without air every ball flies alike, whatever its mass: the drag-free rows of a football and a shot
// are the closed form's, while the shot, heavier for its size, carries much further through air.
TEST(Balls, WithoutAirAFootballAndAShotLandTogetherAndWithAirTheShotCarriesFurther) {
  const outcome o = run({"summary", "25", "40", "0.01", "--object", "football,shot-put", "--model", "air,drag-free",
                         "--format", "csv"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(column_of(o.out, "model"), (std::vector<std::string>{"air", "drag-free", "air", "drag-free"}));
  const std::vector<std::string> mass = column_of(o.out, "mass"), range = column_of(o.out, "range");
  ASSERT_EQ(range.size(), 4u);
  EXPECT_EQ(number(mass[0]), 0.43);
  EXPECT_EQ(number(mass[2]), 7.26);
  const double closed_form = 25.0 * 25.0 * std::sin(2 * 40 * 3.14159 / 180) / 9.8;
  for (const std::size_t i : {1u, 3u}) EXPECT_NEAR(number(range[i]), closed_form, 1e-12 * closed_form) << i;
  EXPECT_GT(number(range[2]), number(range[0]) + 15);
  EXPECT_LT(number(range[2]), closed_form);
}

// A ball's mass is the ball's: a MASS beside it is refused unless asked for, and the refusal says
// both masses and the way out. Questions that take one ball at a time say so.
TEST(Balls, AMassBesideABallNeedsTheOverrideAndSlipsAreNamed) {
  struct refusal {
    std::vector<std::string> args;
    std::string message;
  };
  const refusal refusals[] = {
      {{"summary", "25", "40", "0.01", "0.05", "--object", "football"},
       "trajectory: MASS: '0.05' beside --object, whose mass is the ball's (football 0.43 kg): leave MASS out, or "
       "add --mass-override to fly the ball at 0.05\n"},
      {{"accuracy", "25", "40", "0.05", "--object", "football"}, "trajectory: MASS: '0.05' beside --object"},
      {{"spread", "25~1", "40", "0.01", "0.05", "--object", "football"}, "trajectory: MASS: '0.05' beside --object"},
      {{"summary", "25", "40", "0.01", "0.05", "--mass-override"},
       "trajectory: --mass-override: flies an --object ball at another MASS; give both\n"},
      {{"summary", "25", "40", "0.01", "--object", "football", "--mass-override"},
       "trajectory: --mass-override: flies an --object ball at another MASS; give both\n"},
      {{"summary", "25", "40", "0.01", "--object", "football,shotput"},
       "trajectory: --object: 'shotput' is not in the table (--object list shows it); did you mean 'shot-put'?\n"},
      // The launches of every ball count against the limits, as a sweep's rows do.
      {{"best", "1:6000000:1", "0.01", "--object", "football,shot-put"},
       "trajectory: best may have at most 10000000 launches, not 12000000\n"},
      {{"plot", "1:50:1", "45", "0.01", "--object", "football,shot-put,golf-ball"},
       "trajectory: a plot may have at most 50 launches, not 150\n"},
      {{"sweep", "1:7000:1", "45", "0.01", "--object", "football,shot-put", "--plot", "c.png"},
       "trajectory: --plot: a sweep may draw at most 10000 launches, not 14000\n"},
      {{"accuracy", "25", "40", "--object", "football,shot-put"},
       "trajectory: --object: 'football,shot-put': one ball at a time here; summary, sweep, best, aim and plot "
       "compare several\n"},
  };
  for (const refusal& r : refusals) {
    const outcome o = run(r.args);
    EXPECT_EQ(o.status, 2) << r.args[0] << " " << r.message;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err.substr(0, r.message.size()), r.message);
  }
  // With the override the ball flies at the mass given, with its own size and drag.
  const outcome light = run({"summary", "25", "40", "0.01", "0.05", "--object", "football", "--mass-override",
                             "--model", "air", "--format", "csv"});
  ASSERT_EQ(light.status, 0) << light.err;
  EXPECT_EQ(column_of(light.out, "mass"), std::vector<std::string>{"0.05"});
  // The football of the laws of the game: 69 cm round, C_d 0.25.
  char diameter[32];
  std::snprintf(diameter, sizeof diameter, "%.17g", 0.69 / std::numbers::pi);
  const outcome same = run({"summary", "25", "40", "0.01", "0.05", "--model", "air", "--cd", "0.25", "--diameter",
                            diameter, "--format", "csv"});
  EXPECT_EQ(column_of(light.out, "range"), column_of(same.out, "range"));
  const outcome own = run({"summary", "25", "40", "0.01", "--object", "football", "--model", "air", "--format", "csv"});
  EXPECT_NE(column_of(light.out, "range"), column_of(own.out, "range"));
}

// A picture of several balls draws each ball's air path, keyed by its ball and mass, and the path
// without drag once, dashed, since it is the same for every ball.
TEST(Balls, APictureOfSeveralBallsKeysEachAndDrawsThePathWithoutDragOnce) {
  caller_dir dir;
  const std::string capture = (dir.root() / "script.gp").string();
  const outcome o = run_in(dir, {"plot", "25", "40", "0.01", "--object", "football,shot-put", "--model", "air,drag-free"},
                           {"GNUPLOT=" + std::string(TRAJECTORY_FAKE_GNUPLOT), "CAPTURE=" + capture});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string script = read_file(capture);
  std::vector<std::string> keys;
  for (std::size_t at = script.find(" title \""); at != std::string::npos; at = script.find(" title \"", at + 1)) {
    if (script.compare(at - 3, 3, "set") == 0) continue;  // the picture's title, not a key
    const std::size_t from = at + 8;
    keys.push_back(script.substr(from, script.find('"', from) - from));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"football: drag on the speed through the air, mass 0.43 kg",
                                            "no drag, in closed form",
                                            "shot-put: drag on the speed through the air, mass 7.26 kg"}));
  EXPECT_NE(script.find("set title \"Flight paths: speed 25 m/s, angle 40° (dots: apex and landing)\""),
            std::string::npos)
      << "no ball and no mass in the title: they differ from curve to curve";
  EXPECT_EQ(script.find("$vacuum"), std::string::npos) << "the drag-free model's path is drawn already";
  EXPECT_NE(script.find("$path2 with lines linewidth 2 linecolor rgb \"#444444\" dashtype 2 "), std::string::npos);
}

// The range against the angle for two balls: a curve for each ball's air flight and one without
// drag, each ringed at its best angle, and the 45° line the flight without drag peaks on.
TEST(Balls, ARangeChartOfTwoBallsRingsEachBestAngleBesideThe45DegreeLine) {
  caller_dir dir;
  const std::string capture = (dir.root() / "script.gp").string();
  const outcome o = run_in(dir, {"sweep", "25", "5:85:1", "0.01", "--object", "football,shot-put", "--model",
                                 "air,drag-free", "--plot", "c.png", "--format", "csv"},
                           {"GNUPLOT=" + std::string(TRAJECTORY_FAKE_GNUPLOT), "CAPTURE=" + capture});
  ASSERT_EQ(o.status, 0) << o.err;
  const std::string script = read_file(capture);
  EXPECT_NE(script.find("set arrow from 45, graph 0 to 45, graph 1 nohead"), std::string::npos) << script;
  EXPECT_NE(script.find("title \"football: drag on the speed through the air, mass 0.43 kg\""), std::string::npos);
  EXPECT_NE(script.find("title \"shot-put: drag on the speed through the air, mass 7.26 kg\""), std::string::npos);
  EXPECT_NE(script.find("title \"no drag, in closed form\""), std::string::npos);
  // The rings stand at each curve's longest range in the rows: 45° without drag, below it with.
  const std::vector<std::string> model = column_of(o.out, "model"), angle = column_of(o.out, "angle"),
                                 range = column_of(o.out, "range"), mass = column_of(o.out, "mass");
  std::map<std::string, std::pair<double, double>> best;  // by curve: angle and range
  for (std::size_t i = 0; i < model.size(); ++i) {
    const std::string curve = model[i] == "drag-free" ? "drag-free" : model[i] + " " + mass[i];
    auto& [a, r] = best[curve];
    if (number(range[i]) > r) best[curve] = {number(angle[i]), number(range[i])};
  }
  EXPECT_EQ(best["drag-free"].first, 45);
  EXPECT_LT(best["air 0.43"].first, 43);
  EXPECT_LT(best["air 7.26"].first, 46);
  for (const int curve : {1, 2, 3}) {
    const std::string block = "$best" + std::to_string(curve) + " << EOD\n";
    const std::size_t at = script.find(block);
    ASSERT_NE(at, std::string::npos) << block;
    std::istringstream ring(script.substr(at + block.size()));
    double a = 0, r = 0;
    ring >> a >> r;
    const bool found = std::ranges::any_of(best, [&](const auto& b) {
      return std::abs(b.second.first - a) < 1e-9 && std::abs(b.second.second - r) < 1e-4 * r;
    });
    EXPECT_TRUE(found) << "ring " << curve << " at " << a << "°, " << r << " m";
  }
}
