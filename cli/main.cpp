// trajectory: the questions people bring to a flight path, answered by each model's own code.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <limits>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "accuracy.hpp"
#include "aim.hpp"
#include "arguments.hpp"
#include "best.hpp"
#include "format.hpp"
#include "objects.hpp"
#include "plot.hpp"
#include "progress.hpp"
#include "quote.hpp"
#include "row_output.hpp"
#include "subcommand_words.hpp"
#include "summary.hpp"
#include "sweep.hpp"
#include "trajectory_version.hpp"

using namespace trajectory;

namespace {

constexpr char about[] =
    "Flight paths of a projectile launched from the ground, or a --height, under gravity (9.8) and\n"
    "air drag, for "
    "three models: quadratic (position-Verlet stepping, quadratic drag), linear (the same scheme,\n"
    "linear drag) and exact (the closed form for linear drag). Each answer comes from the model's\n"
    "own arithmetic, the one its program trajectory_MODEL lists, and says how far it is from the\n"
    "exact answer of the same drag law. And air (--model air), which has no program: drag on the\n"
    "speed through the air, of a ball (--object) or the quadratic model's, integrated to a tolerance;\n"
    "its range error is an estimate, the difference from a tolerance 1000 times tighter. Speeds in\n"
    "m/s, angles in degrees, steps in s, mass in kg, lengths in m.";

// Help as GNU programs give it: the usage line first, then what the command does.
class usage_first : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    return make_usage(app, std::move(name)) + "\n" + make_description(app) + make_positionals(app) +
           make_groups(app, mode) + make_subcommands(app, mode) + "\n" + make_footer(app);
  }

  // CLI11 pads the left column by bytes: a ° would pull its line's help a column to the left.
  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    std::string text = CLI::Formatter::make_option(opt, is_positional);
    const std::string left = make_option_name(opt, is_positional) + make_option_opts(opt);
    const auto inner = std::ranges::count_if(left, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
    const std::size_t end = text.find(left) + left.size();
    if (inner > 0 && end < text.size() && text[end] == ' ') text.insert(end, static_cast<std::size_t>(inner), ' ');
    return text;
  }
};

// A usage error: one line on standard error, status 2.
struct usage_error {
  std::string what;
};

// The settings every subcommand takes, and the launch numbers as typed.
struct settings {
  std::string model = "quadratic,linear,exact";
  std::string format = "table";
  std::string columns;  // --columns, as typed
  std::array<std::string, 4> numbers;  // in the order of the usage line (three or four of them)
  unsigned jobs = 0;                 // 0: one per core
  std::map<std::string, std::string> values;  // the conditions' and aim's options as typed, by name
  const CLI::App* command = nullptr;          // the subcommand given, once parsed
  std::string output = "trajectory.png";
  std::string size = "1200x800";  // of the picture, WIDTHxHEIGHT in pixels
  bool quiet = false;             // no progress line
  std::string chart;              // sweep's and best's --plot: the picture to write, if any
  std::string chart_y = "range";  // sweep's --y: the column it draws
};

// The options of the air model alone.
constexpr const char* air_options[] = {"--cd",   "--diameter", "--area",   "--air-density",
                                       "--wind", "--gravity",  "--object", "--tolerance"};

// Returns true when the option was given to the subcommand.
bool given(const settings& s, const char* name) { return s.command != nullptr && s.command->count(name) > 0; }

// Returns the models --model names (a comma list); without --model, air when one of its options
// is given, else the three programs' models.
std::vector<model_kind> chosen_models(const settings& s) {
  const char* const air_option = [&]() -> const char* {
    for (const char* name : air_options) {
      if (given(s, name)) return name;
    }
    return nullptr;
  }();
  if (!given(s, "--model")) {
    if (air_option != nullptr) return {model_kind::air};
    return {program_models.begin(), program_models.end()};
  }
  std::vector<model_kind> models;
  for (std::size_t from = 0; from <= s.model.size();) {
    const std::size_t comma = std::min(s.model.find(',', from), s.model.size());
    const std::string name = s.model.substr(from, comma - from);
    from = comma + 1;
    for (const model_kind model : name == "all" ? std::vector<model_kind>(all_models.begin(), all_models.end())
                                                : std::vector<model_kind>{*model_named(name)}) {
      if (std::ranges::find(models, model) == models.end()) models.push_back(model);
    }
  }
  if (air_option != nullptr && std::ranges::any_of(models, has_program)) {
    throw usage_error{std::string(air_option) + ": is for the air model alone (--model air)"};
  }
  return models;
}

// Returns the number an option gives, or throws the usage error naming it. least is the smallest
// value allowed, above it only when above is true.
double option_number(const settings& s, const std::string& name, double least, bool above) {
  const std::string& text = s.values.at(name);
  const std::optional<double> value = whole_number(text);
  if (!value) throw usage_error{name + ": " + trajectory::quoted(text) + " is not a finite number"};
  if (above ? !(*value > least) : !(*value >= least)) {
    throw usage_error{name + ": must be " + (above ? "more than " : "") + shortest(least) + (above ? "" : " or more") +
                      ", not " + trajectory::quoted(text)};
  }
  return *value;
}

// Returns the ball --object names, or nothing without --object.
std::optional<ball> chosen_ball(const settings& s) {
  if (!given(s, "--object")) return std::nullopt;
  const std::string& name = s.values.at("--object");
  const std::optional<ball> b = ball_named(name);
  if (!b) throw usage_error{"--object: " + trajectory::quoted(name) + " is not in the table (--object list shows it)"};
  return b;
}

// Returns the conditions the options give: a ball's, with each option given over its value.
conditions conditions_of(const settings& s) {
  conditions c;
  const double lowest = -std::numeric_limits<double>::max();
  if (given(s, "--height")) c.height = option_number(s, "--height", 0, false);
  if (given(s, "--wind")) c.wind = option_number(s, "--wind", lowest, false);
  if (given(s, "--gravity")) c.gravity = option_number(s, "--gravity", 0, true);
  if (given(s, "--air-density")) c.air_density = option_number(s, "--air-density", 0, false);
  if (given(s, "--tolerance")) c.tolerance = option_number(s, "--tolerance", 0, true);
  if (given(s, "--diameter") && given(s, "--area")) throw usage_error{"--diameter and --area: give one, not both"};
  if (const std::optional<ball> b = chosen_ball(s)) {
    c.drag_coefficient = b->drag_coefficient;
    c.area = ball_area(b->diameter);
  }
  if (given(s, "--cd")) c.drag_coefficient = option_number(s, "--cd", 0, false);
  if (given(s, "--diameter")) c.area = ball_area(option_number(s, "--diameter", 0, false));
  if (given(s, "--area")) c.area = option_number(s, "--area", 0, false);
  if (std::isnan(c.drag_coefficient) != std::isnan(c.area)) {
    throw usage_error{std::isnan(c.area) ? "--cd: needs the size, --diameter or --area (or an --object)"
                                         : "--diameter or --area: needs the drag coefficient, --cd (or an --object)"};
  }
  return c;
}

// Returns the MASS as typed, or with --object and no MASS, the ball's.
std::string mass_text(const settings& s, std::size_t index) {
  if (!s.numbers[index].empty()) return s.numbers[index];
  const std::optional<ball> b = chosen_ball(s);
  return b ? shortest(b->mass) : s.numbers[index];
}

// Returns the ball table, for --object list.
std::string ball_table() {
  char line[256];
  std::string text = "object             mass (kg)  diameter (m)  drag coefficient  source\n";
  for (const ball& b : balls) {
    std::snprintf(line, sizeof line, "%-18s %-10s %-13s %-17s %s\n", std::string(b.name).c_str(),
                  six_digits(b.mass).c_str(), six_digits(b.diameter).c_str(), six_digits(b.drag_coefficient).c_str(),
                  std::string(b.source).c_str());
    text += line;
  }
  return text;
}


output_format chosen_format(const std::string& name) {
  return name == "csv" ? output_format::csv : name == "json" ? output_format::json : output_format::table;
}

// Returns the range the text gives for the parameter, or throws the usage error.
value_range range_of(const std::string& text, parameter which, bool allow_range) {
  parsed_range parsed = parse_parameter(text, which, allow_range);
  if (!parsed.error.empty()) throw usage_error{parsed.error};
  return parsed.range;
}

// Returns the grid of SPEED ANGLE STEP MASS.
launch_grid grid_of(const settings& s, bool allow_ranges) {
  return {range_of(s.numbers[0], parameter::speed, allow_ranges), range_of(s.numbers[1], parameter::angle, allow_ranges),
          range_of(s.numbers[2], parameter::step, allow_ranges),
          range_of(mass_text(s, 3), parameter::mass, allow_ranges), conditions_of(s)};
}

// Returns how many launches the grid holds, for a message; "more than 2^63" past the counting.
std::string launches_text(const launch_grid& grid) {
  return grid.size() == std::numeric_limits<std::int64_t>::max() ? "far more" : std::to_string(grid.size());
}

// Throws the usage error for a grid of more than most launches; who names the asker ("a sweep").
void check_launches(const launch_grid& grid, std::int64_t most, const std::string& who) {
  if (grid.size() > most) {
    throw usage_error{who + " may have at most " + std::to_string(most) + " launches, not " + launches_text(grid)};
  }
}

// Returns the status of a listing: 1 when its output failed or a row had no answer.
int status_of(row_output& rows, bool any_missing) { return rows.finish() != 0 || any_missing ? 1 : 0; }

// Returns the threads to use: as asked, or one per core, and never more threads than cores, which
// would only take turns.
unsigned threads_for(unsigned asked) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  if (asked == 0) return cores;
  if (asked > cores) {
    write_error_line("trajectory: note: --jobs " + std::to_string(asked) + " is more than the " +
                     std::to_string(cores) + " cores here; using " + std::to_string(cores) + "\n");
    return cores;
  }
  return asked;
}

int run_summary(const settings& s) {
  const output_format format = chosen_format(s.format);
  row_output rows = row_output::summaries(format);
  const bool any_failed = sweep(grid_of(s, false), chosen_models(s), format, 1, rows);
  return status_of(rows, any_failed);
}

// Returns the format of the picture the option names, or throws the usage error.
picture_format picture_file_format(const char* option, const std::string& file) {
  if (file.empty()) throw usage_error{std::string(option) + ": the file name is empty"};
  const std::optional<picture_format> picture = picture_format_of(file);
  if (!picture) throw usage_error{std::string(option) + ": " + trajectory::quoted(file) + " must end in .png, .svg or .pdf"};
  return *picture;
}

// Draws the picture the script makes into the file, by the gnuplot $GNUPLOT names; throws what
// went wrong.
void draw(const std::string& script, const std::string& file, picture_format picture) {
  const char* const gnuplot = std::getenv("GNUPLOT");
  const std::string problem =
      draw_picture(script, file, gnuplot != nullptr && *gnuplot != '\0' ? gnuplot : "gnuplot", picture);
  if (!problem.empty()) throw std::runtime_error(problem);
}

// Checks a chart's grid before any row goes out: it needs a ranged number to draw against, and
// few enough launches for a picture.
void check_chart(const launch_grid& grid, const char* command) {
  if (grid.v.count == 1 && grid.a.count == 1 && grid.st.count == 1 && grid.m.count == 1) {
    throw usage_error{"--plot: needs a range FROM:TO:BY to draw against"};
  }
  if (grid.size() > max_chart_launches) {
    throw usage_error{"--plot: " + std::string(command) + " may draw at most " + std::to_string(max_chart_launches) +
                      " launches, not " + launches_text(grid)};
  }
}

int run_sweep(const settings& s) {
  const launch_grid grid = grid_of(s, true);
  check_launches(grid, max_sweep_launches, "a sweep");
  const bool charted = given(s, "--plot");
  const picture_format picture = charted ? picture_file_format("--plot", s.chart) : picture_format::png;
  if (charted) check_chart(grid, "a sweep");
  if (given(s, "--y") && !charted) throw usage_error{"--y: is for a chart, with --plot"};
  if (!chart_column(s.chart_y)) {
    throw usage_error{"--y: " + trajectory::quoted(s.chart_y) + " is not a column of numbers (range, apex_y, ...)"};
  }
  const unsigned jobs = threads_for(s.jobs);
  const output_format format = chosen_format(s.format);
  const std::vector<model_kind> models = chosen_models(s);
  row_output rows = row_output::summaries(format);
  const bool any_failed = sweep(grid, models, format, jobs, rows, !s.quiet);
  const int status = status_of(rows, any_failed);
  if (!charted) return status;
  // The rows went out as they were computed; the chart computes them again, once all are out,
  // rather than holding every row of a sweep that may not want a picture.
  std::vector<summary> summaries;
  for (std::int64_t i = 0; i < grid.size(); ++i) {
    for (const model_kind model : models) {
      const launch p = grid.at(i);
      summary drawn{model, p, 0, {}, 0};
      guarded_row(model, p, output_format::csv, true, [&] { return drawn = summarize(model, p, grid.c); });
      summaries.push_back(drawn);
    }
  }
  draw(chart_script(grid, summaries, s.chart_y, true, picture), s.chart, picture);
  return status;
}

// Returns the summary at the model's best angle for speed v, step st and mass m.
summary best_summary(model_kind model, double v, double st, double m, const conditions& c) {
  // One launch first: a step or mass that gives no answer would give none at any angle, and the
  // search would look for it dozens of times.
  const summary probe = summarize(model, {v, 45, st, m}, c);
  if (failed(probe) || probe.flight.outcome == flight_outcome::grounded) return probe;
  if (!(v > 0)) return summarize(model, {v, 0, st, m}, c);
  return summarize(model, {v, model == model_kind::air ? best_air_angle(v, m, c) : best_angle(model, v, st, m, c.height), st, m},
                   c);
}

int run_best(const settings& s) {
  // The angle is the answer: the grid holds it at 45, where the search starts.
  const launch_grid grid{range_of(s.numbers[0], parameter::speed, true), {45, 45, 1, 1},
                         range_of(s.numbers[1], parameter::step, true), range_of(mass_text(s, 2), parameter::mass, true),
                         conditions_of(s)};
  check_launches(grid, max_sweep_launches, "best");
  const bool charted = given(s, "--plot");
  const picture_format picture = charted ? picture_file_format("--plot", s.chart) : picture_format::png;
  if (charted) check_chart(grid, "best");
  const output_format format = chosen_format(s.format);
  row_output rows = row_output::summaries(format);
  bool any_missing = false;
  const std::vector<model_kind> models = chosen_models(s);
  const std::int64_t count = grid.size() * static_cast<std::int64_t>(models.size());
  progress_line shown(count, grid.size() == 1 ? "models" : "launches", !s.quiet && terminal_for_progress());
  std::vector<summary> summaries;
  std::int64_t done = 0;
  for (std::int64_t i = 0; i < grid.size(); ++i) {
    const launch p = grid.at(i);
    for (const model_kind model : models) {
      // A model without an answer keeps its row, at the angle the search would start from.
      summary found{model, p, 0, {}, 0};
      const summary_row_text row = guarded_row(model, p, format, true, [&] {
        return found = best_summary(model, p.v, p.st, p.m, grid.c);
      });
      if (charted) summaries.push_back(found);
      rows.row(row.text);
      if (!row.failure.empty()) {
        any_missing = true;
        shown.erase();
        rows.report(row.failure);
      }
      if (!rows.flush()) return status_of(rows, any_missing);
      shown.update(++done);
    }
  }
  const int status = status_of(rows, any_missing);
  // A launch without a flight has no best angle to draw.
  std::erase_if(summaries, [](const summary& found) { return found.flight.outcome != flight_outcome::flew; });
  if (charted) draw(chart_script(grid, summaries, "angle", false, picture), s.chart, picture);
  return status;
}

int run_accuracy(const settings& s) {
  const double v = range_of(s.numbers[0], parameter::speed, false).from;
  const double a = range_of(s.numbers[1], parameter::angle, false).from;
  const double m = range_of(mass_text(s, 2), parameter::mass, false).from;
  const conditions c = conditions_of(s);
  const output_format format = chosen_format(s.format);
  std::vector<accuracy_row> table;
  std::vector<std::string> failures;
  const std::vector<model_kind> models = chosen_models(s);
  const bool with_air = std::ranges::find(models, model_kind::air) != models.end();
  if (with_air && models.size() > 1 && format != output_format::table) {
    throw usage_error{"--model: the air model's accuracy has columns of its own; in csv or json ask for it alone"};
  }
  std::vector<air_accuracy_row> air_table;
  progress_line shown(static_cast<std::int64_t>(models.size()), "models", !s.quiet && terminal_for_progress());
  for (const model_kind model : models) {
    if (model == model_kind::air) {
      // By tolerance rather than by step: the air model has no step of its own.
      air_table = air_accuracy_table(air_launch_of({v, a, 1, m}, c));
      if (air_table.back().flight.outcome != air_outcome::flew || std::isnan(air_table.back().range_error)) {
        summary failed_summary{model, {v, a, 1, m}, 0, {}, 0};
        failed_summary.flight.outcome = flight_outcome::evaluation_bound;
        failures.push_back(failure_line(failed_summary));
      }
      shown.update(&model - models.data() + 1);
      continue;
    }
    std::vector<accuracy_row> rows;
    std::string why;
    try {
      rows = accuracy_table(model, v, a, m, c.height);
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (!why.empty()) {
      // Every step of the model keeps its row, without numbers.
      constexpr double none = std::numeric_limits<double>::quiet_NaN();
      rows.clear();
      for (const double st : accuracy_steps) {
        summary failed_summary{model, {v, a, st, m}, 0, {}, 0};
        failed_summary.flight.outcome = flight_outcome::computation_failed;
        rows.push_back({failed_summary, none, none});
      }
      failures.push_back(failure_line(rows.front().s) + " (" + why + ")");
    } else {
      // A row without numbers says why: an accuracy needs a flight.
      for (const accuracy_row& row : rows) {
        if (row.s.flight.outcome != flight_outcome::flew) failures.push_back(failure_line(row.s));
      }
    }
    table.insert(table.end(), rows.begin(), rows.end());
    shown.update(&model - models.data() + 1);
  }
  shown.erase();
  row_output out(format, "", "");
  if (!table.empty() || !with_air) out.text(accuracy_text(format, table));
  if (!table.empty() && with_air) out.text("\n");
  if (with_air) out.text(air_accuracy_text(format, air_table));
  for (const std::string& line : failures) out.report(line);
  return status_of(out, !failures.empty());
}

// Returns the rows of one model's answer to aim: its solutions, or the note that the target is out
// of reach, with the farthest distance and its angle.
std::vector<std::string> aim_rows(model_kind model, double D, double Y, const launch& p, bool by_angle,
                                  const conditions& c, output_format format, std::string& note) {
  std::vector<std::string> rows;
  const auto row = [&](const aimed_launch& found, const char* solution) {
    const summary aimed = summarize(model, found.p, c);
    rows.push_back(listed_row_text(format, {.s = aimed, .aimed = true, .solution = solution, .miss = found.miss}));
  };
  if (by_angle) {
    if (const std::optional<aimed_launch> found = aim_speed(model, p, c, D, Y)) {
      row(*found, "speed");
      return rows;
    }
    note = std::string(model_name(model)) + ": the target is out of reach at any speed up to " +
           shortest(max_aim_speed) + " m/s";
  } else {
    const aim_angles found = aim_at(model, p, c, D, Y);
    if (found.low) row(*found.low, "low");
    if (found.high) row(*found.high, "high");
    if (!rows.empty()) return rows;
    const summary farthest = best_summary(model, p.v, p.st, p.m, c);
    note = std::string(model_name(model)) + ": the target is out of reach; the farthest is " +
           six_digits(farthest.flight.range) + " m, at " + six_digits(farthest.p.a) + "°";
  }
  summary none{model, {by_angle ? std::numeric_limits<double>::quiet_NaN() : p.v,
                       by_angle ? p.a : std::numeric_limits<double>::quiet_NaN(), p.st, p.m},
               0, {}, 0};
  rows.push_back(listed_row_text(format, {.s = none, .aimed = true, .note = note}));
  return rows;
}

int run_aim(const settings& s) {
  const std::optional<double> D = whole_number(s.numbers[0]);
  if (!D || !(*D > 0)) throw usage_error{"DISTANCE: must be a number more than 0, not " + trajectory::quoted(s.numbers[0])};
  const double st = range_of(s.numbers[1], parameter::step, false).from;
  const double m = range_of(mass_text(s, 2), parameter::mass, false).from;
  if (given(s, "--speed") == given(s, "--angle")) throw usage_error{"--speed and --angle: give exactly one of them"};
  const bool by_angle = given(s, "--angle");
  const double v = by_angle ? 0 : option_number(s, "--speed", 0, false);
  const double a = by_angle ? option_number(s, "--angle", 0, false) : 0;
  if (a > 90) throw usage_error{"--angle: must be from 0 to 90 degrees, not " + trajectory::quoted(s.values.at("--angle"))};
  const double Y = given(s, "--target-height")
                       ? option_number(s, "--target-height", -std::numeric_limits<double>::max(), false)
                       : 0;
  const conditions c = conditions_of(s);
  const output_format format = chosen_format(s.format);
  row_output out(format, summary_header(format, true), summary_footer(format));
  bool any_missing = false;
  for (const model_kind model : chosen_models(s)) {
    std::string note, why;
    std::vector<std::string> rows;
    try {
      rows = aim_rows(model, *D, Y, {v, a, st, m}, by_angle, c, format, note);
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (!why.empty()) {
      summary failed_summary{model, {v, a, st, m}, 0, {}, 0};
      failed_summary.flight.outcome = flight_outcome::computation_failed;
      rows = {listed_row_text(format, {.s = failed_summary, .aimed = true})};
      any_missing = true;
    }
    for (const std::string& row : rows) out.row(row);
    if (!why.empty()) out.report(std::string(model_name(model)) + ": no answer (" + why + ")");
    if (!note.empty() && format != output_format::table) out.report("note: " + note);
    if (!out.flush()) break;
  }
  return status_of(out, any_missing);
}

int run_plot(const settings& s) {
  const launch_grid grid = grid_of(s, true);
  check_launches(grid, max_plot_launches, "a plot");
  const std::optional<picture_format> picture = picture_file_format("--output", s.output);
  const std::optional<picture_size> size = parse_picture_size(s.size);
  if (!size) {
    throw usage_error{"--size: " + trajectory::quoted(s.size) + " is not WIDTHxHEIGHT, two whole numbers of pixels from " +
                      std::to_string(min_picture_side) + " to " + std::to_string(max_picture_side)};
  }
  std::vector<summary> summaries;
  std::vector<std::string> missing;
  for (std::int64_t i = 0; i < grid.size(); ++i) {
    for (const model_kind model : chosen_models(s)) {
      const launch p = grid.at(i);
      summary drawn{model, p, 0, {}, 0};
      const summary_row_text row = guarded_row(model, p, output_format::csv, true, [&] {
        drawn = summarize(model, p, grid.c);
        return drawn;
      });
      // A picture that leaves out a path without a word would mislead: each is named.
      if (!row.failure.empty()) missing.push_back("no curve for " + row.failure);
      summaries.push_back(drawn);
    }
  }
  const char* const gnuplot = std::getenv("GNUPLOT");
  const std::string problem =
      draw_picture(plot_script(grid, summaries, *picture, *size), s.output,
                   gnuplot != nullptr && *gnuplot != '\0' ? gnuplot : "gnuplot", *picture);
  for (const std::string& line : missing) write_error_line("trajectory: " + line + "\n");
  if (!problem.empty()) throw std::runtime_error(problem);
  return missing.empty() ? 0 : 1;
}

// Returns true when all that went to standard output reached it; says why not on standard error.
bool flushed() {
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return true;
  std::fprintf(stderr, "trajectory: cannot write the output: %s\n", std::strerror(errno != 0 ? errno : EIO));
  return false;
}

// Returns the unit a launch number is in, as the help shows it after the number's name.
const char* unit_of(std::string_view name) {
  return name == "SPEED" ? "(m/s)" : name == "ANGLE" ? "(°)" : name == "STEP" ? "(s)" : name == "MASS" ? "(kg)" : "(m)";
}

// Adds the options every subcommand takes and the launch numbers named in the usage line.
void add_common(CLI::App& command, settings& s, std::initializer_list<const char*> numbers, bool with_format = true) {
  // CLI::IsMember would echo a bad value as typed, control characters and all.
  const auto one_of = [](std::vector<std::string> names) {
    std::string listed;
    for (const std::string& name : names) listed += (listed.empty() ? "{" : ",") + name;
    listed += "}";
    return CLI::Validator(
        [names, listed](std::string& value) {
          const bool known = std::find(names.begin(), names.end(), value) != names.end();
          return known ? std::string() : trajectory::quoted(value) + " not in " + listed;
        },
        listed);
  };
  const CLI::Validator model_names = one_of({"quadratic", "linear", "exact", "air", "all"});
  command
      .add_option("--model", s.model,
                  "quadratic, linear, exact, air or all (all four), or several with commas: quadratic,air")
      ->check(CLI::Validator(
          [model_names](std::string& value) {
            for (std::size_t from = 0; from <= value.size();) {
              const std::size_t comma = std::min(value.find(',', from), value.size());
              std::string name = value.substr(from, comma - from);
              if (const std::string wrong = model_names(name); !wrong.empty()) return wrong;
              from = comma + 1;
            }
            return std::string();
          },
          model_names.get_description()))
      ->capture_default_str();
  if (with_format) {
    command.add_option("--format", s.format, "table (for a person), csv or json")
        ->check(one_of({"table", "csv", "json"}))
        ->capture_default_str();
    command
        .add_option("--columns", s.columns,
                    "the columns to show, as csv names them, with commas: model,angle,range (default: a few "
                    "for the table, all for csv and json)")
        ->type_name("LIST");
  }
  std::size_t i = 0;
  for (const char* name : numbers) {
    const std::string what =
        std::string(name) == "SPEED"      ? "launch speed, m/s (0 or more)"
        : std::string(name) == "ANGLE"    ? "launch angle above the horizontal, degrees (0 to 180)"
        : std::string(name) == "STEP"     ? "time step, s (more than 0); for air the spacing of its listed points"
        : std::string(name) == "DISTANCE" ? "distance to the target, m (more than 0)"
                                          : "mass, kg (more than 0); with --object it may be left out";
    // MASS may be left out with --object: the words' sorting counts the numbers.
    CLI::Option* number = command.add_option(name, s.numbers[i++], what)->type_name(unit_of(name));
    if (std::string(name) != "MASS") number->required();
  }
  command.add_option("--height", s.values["--height"], "launch height above the ground, m (0 or more; default 0)")
      ->type_name("(m)");
  const auto air = [&](const char* option, const char* unit, const std::string& help) {
    command.add_option(option, s.values[option], help + "; air model")->type_name(unit)->group("Air model");
  };
  air("--cd", "NUMBER", "drag coefficient C_d, no unit (0 or more)");
  air("--diameter", "(m)", "ball diameter, m (0 or more); or --area, not both");
  air("--area", "(m²)", "cross-section area, m² (0 or more)");
  air("--air-density", "(kg/m³)", "air density RHO, kg/m³ (0 or more; default 1.225)");
  air("--wind", "(m/s)", "wind speed, m/s, positive along the shot (default 0)");
  air("--gravity", "(m/s²)", "gravity, m/s² (more than 0; default 9.8)");
  air("--object", "NAME", "a ball of the table: its mass, diameter and C_d ('--object list' shows them)");
  air("--tolerance", "NUMBER", "relative and absolute tolerance of the integration, no unit (more than 0; default 1e-10); "
                     "the range error is an estimate, the difference from a tolerance 1000 times tighter");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{about, "trajectory"};
  app.formatter(std::make_shared<usage_first>());  // before the subcommands, which take it over
  app.set_version_flag("--version", std::string("trajectory (") + project_name + ") " + version);
  app.require_subcommand(1);
  app.footer("Each subcommand has its own --help; man trajectory tells more.\nExit status: 0 done; 1 a path "
             "with no answer (it breaks down under too strong a drag for its step, falls and rises again, is "
             "still in the air after 100000000 steps, for air has no landing within 10000000 evaluations, or its "
             "computation fails; its row stays, without "
             "numbers, and a line on standard error says why), or a failed output or picture; 2 a usage "
             "error.");

  settings s;
  CLI::App* summary_command = app.add_subcommand(
      "summary", "Where it lands, how high it goes, how fast it comes down: one row per model.");
  add_common(*summary_command, s, {"SPEED", "ANGLE", "STEP", "MASS"});
  CLI::App* sweep_command = app.add_subcommand(
      "sweep", "Summaries for every combination of the numbers; any may be a range FROM:TO:BY (at most "
               "10000000 launches in all).");
  add_common(*sweep_command, s, {"SPEED", "ANGLE", "STEP", "MASS"});
  sweep_command->add_option("--jobs", s.jobs, "threads to use (default: one per core)")
      ->check(CLI::Validator(
          [](std::string& value) {
            // As CLI::Range, but with the value quoted in the message.
            const bool whole = !value.empty() && value.size() <= 4 &&
                               value.find_first_not_of("0123456789") == std::string::npos;
            const int jobs = whole ? std::stoi(value) : 0;
            return jobs >= 1 && jobs <= 1024 ? std::string() : trajectory::quoted(value) + " not in range 1 to 1024";
          },
          "UINT in [1 - 1024]"));
  sweep_command->add_flag("--quiet", s.quiet, "no progress line on a terminal");
  sweep_command->add_option("--plot", s.chart,
                            "also a picture of a column against the first range, a curve for each model and "
                            "combination of the other ranges: .png, .svg or .pdf");
  sweep_command->add_option("--y", s.chart_y, "the column --plot draws, as csv names it")->capture_default_str();
  CLI::App* best_command = app.add_subcommand(
      "best", "The launch angle of longest range for each model, with its summary.");
  add_common(*best_command, s, {"SPEED", "STEP", "MASS"});
  best_command->add_flag("--quiet", s.quiet, "no progress line on a terminal");
  best_command->add_option("--plot", s.chart, "a picture of the best angle against the first range: .png, .svg or .pdf");
  CLI::App* plot_command = app.add_subcommand(
      "plot", "A PNG, SVG or PDF picture of the paths (gnuplot); any number may be a range FROM:TO:BY (at "
              "most 50 launches in all).");
  add_common(*plot_command, s, {"SPEED", "ANGLE", "STEP", "MASS"}, false);
  const CLI::Option* const output_option =
      plot_command->add_option("-o,--output", s.output, "the picture to write: .png, .svg or .pdf")
          ->capture_default_str();
  plot_command->add_option("--size", s.size, "WIDTHxHEIGHT in pixels (a PDF has 100 to the inch)")
      ->capture_default_str();
  CLI::App* accuracy_command = app.add_subcommand(
      "accuracy", "Range and apex errors against the exact flight for steps 0.1 to 0.0001; for air, the "
                  "range error of tolerances 1e-4 to 1e-12 against 1e-13.");
  add_common(*accuracy_command, s, {"SPEED", "ANGLE", "MASS"});
  accuracy_command->remove_option(accuracy_command->get_option("--columns"));  // its tables have their own
  accuracy_command->add_flag("--quiet", s.quiet, "no progress line on a terminal");
  CLI::App* aim_command = app.add_subcommand(
      "aim", "The low and the high launch angle whose path passes through a target at DISTANCE (with "
             "--speed), or the speed (with --angle), for each model.");
  add_common(*aim_command, s, {"DISTANCE", "STEP", "MASS"});
  aim_command->add_option("--speed", s.values["--speed"], "launch speed, m/s (0 or more); or --angle")
      ->type_name("(m/s)");
  aim_command->add_option("--angle", s.values["--angle"], "launch angle, degrees (0 to 90); or --speed")
      ->type_name("(°)");
  aim_command->add_option("--target-height", s.values["--target-height"], "height of the target, m (default 0)")
      ->type_name("(m)");

  // CLI11 takes every word that begins with '-' for an option: a number such as -.5 or a bad one
  // such as -inf would be misread, and its messages echo words as typed. So it is handed only what
  // it takes whole: the subcommand, the options sorted out of the words after it, "--" and the
  // numbers; the words that make no command are answered here.
  std::vector<std::string> words{argv[0]};
  if (argc > 1) {
    const std::string first = argv[1];
    CLI::App* command = nullptr;
    for (CLI::App* candidate : app.get_subcommands({})) {
      if (candidate->get_name() == first) command = candidate;
    }
    if (command == nullptr && (first.size() < 2 || first[0] != '-')) {
      std::fprintf(stderr, "trajectory: unknown subcommand %s (summary, sweep, best, plot, accuracy or aim)\n",
                   trajectory::quoted(first).c_str());
      return 2;
    }
    if (command == nullptr && app.get_option_no_throw(first.substr(0, first.find('='))) == nullptr) {
      std::fprintf(stderr, "trajectory: unknown option %s\n", trajectory::quoted(first).c_str());
      return 2;
    }
    if (command == nullptr) {
      words.assign(argv, argv + argc);  // --help or --version: CLI11 answers
    } else {
      std::vector<known_option> options;
      std::vector<std::string> numbers;
      for (const CLI::Option* option : command->get_options()) {
        if (option->get_positional()) {
          numbers.push_back(option->get_name(true));
          continue;
        }
        known_option known;
        for (const std::string& name : option->get_snames()) known.names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) known.names.push_back("--" + name);
        known.takes_value = option->get_items_expected_max() > 0;
        known.value_name = option == output_option ? "file name" : "";
        options.push_back(std::move(known));
      }
      other_options elsewhere{command->get_name(), {}};
      for (const CLI::App* other : app.get_subcommands({})) {
        for (const CLI::Option* option : other->get_options()) {
          for (const std::string& name : option->get_snames()) elsewhere.names.push_back("-" + name);
          for (const std::string& name : option->get_lnames()) elsewhere.names.push_back("--" + name);
        }
      }
      const std::vector<std::string> after(argv + 2, argv + argc);
      sorted_words sorted = sort_words(after, options, numbers, elsewhere);
      const auto object = std::ranges::find_if(sorted.options, [](const given_option& o) { return o.name == "--object"; });
      if (!sorted.error.empty() && object != sorted.options.end() && object->value == "list") {
        // The table needs none of the numbers.
        numbers.resize(std::min(numbers.size(), sorted.numbers.size()));
        if (sorted_words without = sort_words(after, options, numbers, elsewhere); without.error.empty()) {
          sorted = without;
          for (CLI::Option* option : command->get_options()) {
            if (option->get_positional()) option->required(false);
          }
        }
      }
      if (!sorted.error.empty() && object != sorted.options.end() && !numbers.empty() && numbers.back() == "MASS") {
        // A ball brings its mass: MASS may be left out.
        numbers.pop_back();
        if (sorted_words without = sort_words(after, options, numbers, elsewhere); without.error.empty()) sorted = without;
      }
      const bool help = std::ranges::any_of(
          sorted.options, [&](const given_option& given) { return command->get_help_ptr()->check_name(given.name); });
      if (!sorted.error.empty() && !help) {  // help answers whatever else the words hold
        std::fprintf(stderr, "trajectory: %s\n", sorted.error.c_str());
        return 2;
      }
      words.push_back(first);
      for (const given_option& given : sorted.options) {
        words.push_back(given.name);
        if (given.value) words.push_back(*given.value);  // a word of its own: CLI11 takes it as it is
      }
      words.emplace_back("--");
      words.insert(words.end(), sorted.numbers.begin(), sorted.numbers.end());
    }
  }
  std::vector<char*> handed;
  for (std::string& word : words) handed.push_back(word.data());
  try {
    app.parse(static_cast<int>(handed.size()), handed.data());
  } catch (const CLI::Success& e) {
    const int status = app.exit(e);  // --help and --version, on standard output
    return flushed() ? status : 1;
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "trajectory: %s\n", e.what());
    return 2;
  }

  for (const CLI::App* command : app.get_subcommands()) s.command = command;
  if (s.values["--object"] == "list") {
    std::fputs(ball_table().c_str(), stdout);
    return flushed() ? 0 : 1;
  }
  int status = 0;
  try {
    const bool columns = s.command->get_option_no_throw("--columns") != nullptr && given(s, "--columns");
    if (const std::string wrong = trajectory::column_list_error(s.columns); columns && !wrong.empty()) {
      throw usage_error{wrong};
    }
    trajectory::choose_columns(s.columns);
    if (summary_command->parsed()) status = run_summary(s);
    if (sweep_command->parsed()) status = run_sweep(s);
    if (best_command->parsed()) status = run_best(s);
    if (accuracy_command->parsed()) status = run_accuracy(s);
    if (plot_command->parsed()) status = run_plot(s);
    if (aim_command->parsed()) status = run_aim(s);
  } catch (const usage_error& e) {
    std::fprintf(stderr, "trajectory: %s\n", e.what.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "trajectory: %s\n", e.what());
    return 1;
  }
  return flushed() ? status : 1;
}
