// Black-box tests of the conditions every csv and json row carries: the built command, run in a
// scratch directory, against the ball table, the options given and the published standard atmosphere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "models/air/objects.hpp"
#include "tests/command_run.hpp"

using namespace command_run;

namespace {

// The conditions' columns, in their order after every other.
const std::vector<std::string> context_keys{"ball", "cd",     "diameter",  "area",    "air_density", "altitude",
                                            "height", "wind", "crosswind", "gravity", "spin"};

// Returns the csv's rows as maps from the header's names to the cells.
std::vector<std::map<std::string, std::string>> csv_rows(const std::string& text) {
  const std::vector<std::vector<std::string>> rows = csv(text);
  std::vector<std::map<std::string, std::string>> named;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].size(), rows[0].size()) << text;
    std::map<std::string, std::string> row;
    for (std::size_t j = 0; j < rows[0].size() && j < rows[i].size(); ++j) row[rows[0][j]] = rows[i][j];
    named.push_back(row);
  }
  return named;
}

// Returns the command's csv rows for the arguments, which must succeed.
std::vector<std::map<std::string, std::string>> listed(std::vector<std::string> args) {
  args.insert(args.end(), {"--format", "csv"});
  const outcome result = run(args);
  EXPECT_EQ(result.status, 0) << result.err;
  return csv_rows(result.out);
}

const trajectory::ball& football() { return *std::ranges::find(trajectory::balls, "football", &trajectory::ball::name); }

}  // namespace

TEST(Context, AirRowCarriesTheBallAndTheOptionsGiven) {
  const std::vector<std::string> shot{"25", "40", "0.01", "--object", "football", "--height", "2", "--wind", "3",
                                      "--crosswind", "1", "--spin", "300"};
  for (const char* command : {"summary", "sweep"}) {
    std::vector<std::string> args{command};
    args.insert(args.end(), shot.begin(), shot.end());
    args.insert(args.end(), {"--format", "csv"});
    const outcome result = run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    // After every column the listing had, so that their places in csv stay.
    const std::vector<std::string> header = split(split(result.out, '\n')[0], ',');
    ASSERT_GE(header.size(), context_keys.size());
    EXPECT_EQ(std::vector<std::string>(header.end() - static_cast<std::ptrdiff_t>(context_keys.size()), header.end()),
              context_keys);
    // The summary's own, the drift among them as the wind across brings it.
    ASSERT_EQ(header.size(), 15u + context_keys.size());
    EXPECT_EQ(header[0], "model");
    EXPECT_EQ(header[8], "drift");
    EXPECT_EQ(header[14], "range_error");
    const auto rows = csv_rows(result.out);
    ASSERT_EQ(rows.size(), 1u) << result.out;
    const auto& row = rows[0];
    const trajectory::ball& b = football();
    EXPECT_EQ(row.at("ball"), "football");
    EXPECT_EQ(number(row.at("cd")), b.drag_coefficient);
    EXPECT_EQ(number(row.at("diameter")), b.diameter);
    EXPECT_NEAR(number(row.at("area")), std::numbers::pi * b.diameter * b.diameter / 4, 1e-15);
    EXPECT_EQ(number(row.at("air_density")), 1.225);
    EXPECT_EQ(row.at("altitude"), "");
    EXPECT_EQ(row.at("height"), "2");
    EXPECT_EQ(row.at("wind"), "3");
    EXPECT_EQ(row.at("crosswind"), "1");
    EXPECT_EQ(row.at("gravity"), "9.8");
    EXPECT_EQ(row.at("spin"), "300");
  }
}

TEST(Context, ACellIsEmptyWhereTheRowsModelDoesNotTakeItsCondition) {
  // The programs' models take the height alone; drag-free the gravity too.
  for (const auto& row : listed({"summary", "20", "45", "0.1", "1", "--height", "2"})) {
    for (const std::string& key : context_keys) EXPECT_EQ(row.at(key), key == "height" ? "2" : "") << row.at("model");
  }
  const auto free = listed({"best", "20", "0.1", "1", "--model", "drag-free", "--gravity", "9"});
  ASSERT_EQ(free.size(), 1u);
  for (const std::string& key : context_keys) {
    EXPECT_EQ(free[0].at(key), key == "height" ? "0" : key == "gravity" ? "9" : "") << key;
  }
  // A size given in place of a ball: no ball, the diameter as typed, its cross-section.
  const auto sized = listed({"summary", "30", "45", "0.01", "0.5", "--cd", "0.47", "--diameter", "0.1"});
  ASSERT_EQ(sized.size(), 1u);
  EXPECT_EQ(sized[0].at("ball"), "");
  EXPECT_EQ(sized[0].at("cd"), "0.47");
  EXPECT_EQ(sized[0].at("diameter"), "0.1");
  EXPECT_DOUBLE_EQ(number(sized[0].at("area")), std::numbers::pi * 0.01 / 4);
  EXPECT_EQ(sized[0].at("spin"), "");
  // Aim's rows: its columns first, then the conditions.
  const outcome aimed = run({"aim", "--speed", "25", "20", "0.01", "--object", "football", "--wind", "-2",
                             "--format", "csv"});
  ASSERT_EQ(aimed.status, 0) << aimed.err;
  const std::vector<std::string> header = split(split(aimed.out, '\n')[0], ',');
  EXPECT_EQ(header[16], "meets");
  EXPECT_EQ(header[17], "ball");
  for (const auto& row : csv_rows(aimed.out)) EXPECT_EQ(row.at("wind"), "-2");
}

TEST(Context, AnAtmosphereRowCarriesTheDensityOfItsGroundAir) {
  // The standard atmosphere's density at sea level and at 2000 m, as its table prints them: U.S.
  // Standard Atmosphere, 1976 (NOAA, NASA, USAF), Table I, 1.2250 and 1.0066 kg/m³, the ISA's
  // below 32 km. Its rows are by geometric altitude, 0.6 m above the same geopotential one at
  // 2000 m, 7e-5 kg/m³ denser: within the bound with the table's last digit.
  const struct {
    const char* altitude;
    double density;
  } published[] = {{"0", 1.2250}, {"2000", 1.0066}};
  for (const auto& at : published) {
    const auto rows = listed({"summary", "25", "40", "0.01", "--object", "football", "--altitude", at.altitude});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(number(rows[0].at("air_density")), at.density, 1.5e-4) << at.altitude;
    EXPECT_EQ(rows[0].at("altitude"), at.altitude);
  }
  // Warmer air than the standard's at the same pressure is thinner by the ratio of the temperatures.
  const auto warm = listed({"summary", "25", "40", "0.01", "--object", "football", "--altitude", "0", "--temperature",
                            "35"});
  ASSERT_EQ(warm.size(), 1u);
  EXPECT_NEAR(number(warm[0].at("air_density")), 1.2250 * 288.15 / 308.15, 1e-4);
}

TEST(Context, SpreadListRowsCarryTheConditionsDrawn) {
  const outcome result = run({"spread", "25", "40", "0.01", "--object", "football", "--diameter", "0.22~0.01",
                              "--wind", "2~1", "--samples", "20", "--list", "--format", "csv"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::vector<std::string> header = split(split(result.out, '\n')[0], ',');
  // Each name once: the drawn numbers open the row, and the summary's conditions leave them out.
  for (const char* key : {"wind", "diameter", "area", "ball"}) EXPECT_EQ(std::ranges::count(header, key), 1) << key;
  const auto rows = csv_rows(result.out);
  ASSERT_EQ(rows.size(), 20u);
  std::set<std::string> areas;
  for (const auto& row : rows) {
    const double d = number(row.at("diameter"));
    // The sample's own cross-section, of the diameter drawn, not the one at the mean.
    EXPECT_EQ(number(row.at("area")), std::numbers::pi * d * d / 4) << row.at("sample");
    EXPECT_EQ(row.at("ball"), "football");
    EXPECT_EQ(row.at("height"), "0");
    areas.insert(row.at("area"));
  }
  EXPECT_EQ(areas.size(), rows.size());
}

TEST(Context, JsonHasNullWhereCsvIsEmpty) {
  const outcome csv_out = run({"summary", "20", "45", "0.1", "1", "--format", "csv"});
  const outcome json_out = run({"summary", "20", "45", "0.1", "1", "--format", "json"});
  ASSERT_EQ(json_out.status, 0) << json_out.err;
  const auto rows = csv_rows(csv_out.out);
  const nlohmann::ordered_json objects = nlohmann::ordered_json::parse(json_out.out);
  ASSERT_EQ(objects.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const std::string& key : context_keys) {
      ASSERT_TRUE(objects[i].contains(key)) << key;
      if (rows[i].at(key).empty()) {
        EXPECT_TRUE(objects[i][key].is_null()) << key;
      } else {
        EXPECT_EQ(objects[i][key].get<double>(), number(rows[i].at(key))) << key;
      }
    }
  }
  // A ball's name is a string; none is null, not "".
  const outcome ball = run({"summary", "25", "40", "0.01", "--object", "football", "--format", "json"});
  EXPECT_EQ(nlohmann::json::parse(ball.out)[0]["ball"], "football");
  const outcome none = run({"summary", "25", "40", "0.01", "1", "--model", "air", "--format", "json"});
  EXPECT_TRUE(nlohmann::json::parse(none.out)[0]["ball"].is_null());
  // Chosen by name, in any format.
  EXPECT_EQ(run({"summary", "20", "45", "0.1", "1", "--model", "exact", "--height", "3", "--columns",
                 "model,height,wind", "--format", "csv"})
                .out,
            "model,height,wind\nexact,3,\n");
  const outcome table = run({"summary", "20", "45", "0.1", "1", "--model", "exact", "--height", "3", "--columns",
                             "model,ball,height"});
  EXPECT_EQ(table.out, "model     ball               height\n                             (m)\nexact                        3\n");
}

// A spin of 0 is no spin: every ball flies as it does without --spin, to the last digit, and keeps
// its table's C_d, whether or not it has a fit of C_d against its spin.
TEST(Context, ASpinOf0FliesAsNoSpin) {
  for (const char* ball : {"golf-ball", "tennis-ball", "baseball", "football"}) {
    const auto still = listed({"summary", "70", "12", "0.01", "--object", ball});
    const auto spun = listed({"summary", "70", "12", "0.01", "--object", ball, "--spin", "0"});
    ASSERT_EQ(still.size(), 1u);
    ASSERT_EQ(spun.size(), 1u);
    for (const char* key : {"flight_time", "range", "apex_x", "apex_y", "impact_speed", "cd"}) {
      EXPECT_EQ(spun[0].at(key), still[0].at(key)) << ball << ": " << key;
    }
    EXPECT_EQ(number(still[0].at("cd")),
              std::ranges::find(trajectory::balls, ball, &trajectory::ball::name)->drag_coefficient)
        << ball;
    EXPECT_EQ(spun[0].at("spin"), "0") << ball;
  }
}

// The cd cell is the C_d the flight starts with: where a ball's fit of C_d against the spin factor
// S = r·|ω|/|v − w| applies, the fit's at the launch (Penner's for a golf ball, Štěpánek's for a
// tennis ball, worked out here from their published forms); else the table's or the one given.
TEST(Context, CdIsTheOneTheFlightStartsWith) {
  const auto spin_factor = [](const char* ball, double rpm, double speed, double degrees, double wind,
                              double crosswind) {
    const double r = std::ranges::find(trajectory::balls, ball, &trajectory::ball::name)->diameter / 2;
    const double a = degrees * std::numbers::pi / 180;
    const double vx = speed * std::cos(a) - wind, vy = speed * std::sin(a);
    return r * std::fabs(rpm) * 2 * std::numbers::pi / 60 / std::sqrt(vx * vx + vy * vy + crosswind * crosswind);
  };
  const double golf = spin_factor("golf-ball", 3000, 70, 12, 5, 2);
  const double tennis = spin_factor("tennis-ball", -2000, 30, 8, 0, 0);
  const struct {
    std::vector<std::string> args;
    double cd;
  } cases[] = {
      {{"70", "12", "0.01", "--object", "golf-ball", "--spin", "3000", "--wind", "5", "--crosswind", "2"},
       0.171 + 0.62 * golf},
      {{"30", "8", "0.01", "--object", "tennis-ball", "--spin", "-2000"},
       0.508 + std::pow(22.503 + 4.196 * std::pow(tennis, -2.5), -0.4)},
      // No fit of C_d: the baseball's lift alone follows its spin.
      {{"45", "28", "0.01", "--object", "baseball", "--spin", "2000"}, 0.35},
      {{"70", "12", "0.01", "--object", "golf-ball"}, 0.25},
      // A C_d given as a number stays, whatever the spin.
      {{"70", "12", "0.01", "--object", "golf-ball", "--spin", "3000", "--cd", "0.3"}, 0.3},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"summary"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto rows = listed(args);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(number(rows[0].at("cd")), c.cd, 1e-15) << c.args[4] << ", " << c.args.size() << " arguments";
  }
}
