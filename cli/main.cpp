// trajectory: the questions people bring to a flight path, answered by each model's own code.
#include <CLI/CLI.hpp>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <limits>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "accuracy.hpp"
#include "arguments.hpp"
#include "best.hpp"
#include "format.hpp"
#include "plot.hpp"
#include "summary.hpp"
#include "sweep.hpp"
#include "trajectory_version.hpp"

using namespace trajectory;

namespace {

constexpr char about[] =
    "Flight paths of a projectile launched from the origin under gravity (9.8) and air drag, for\n"
    "three models: quadratic (position-Verlet stepping, quadratic drag), linear (the same scheme,\n"
    "linear drag) and exact (the closed form for linear drag). Each answer comes from the model's\n"
    "own arithmetic, the one its program trajectory_MODEL lists, and says how far it is from the\n"
    "exact answer of the same drag law. Speeds in m/s, angles in degrees, steps in s, mass in kg.";

// Help as GNU programs give it: the usage line first, then what the command does.
class usage_first : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    return make_usage(app, std::move(name)) + "\n" + make_description(app) + make_positionals(app) +
           make_groups(app, mode) + make_subcommands(app, mode) + "\n" + make_footer(app);
  }
};

// A usage error: one line on standard error, status 2.
struct usage_error {
  std::string what;
};

// The settings every subcommand takes, and the launch numbers as typed.
struct settings {
  std::string model = "all";
  std::string format = "table";
  std::array<std::string, 4> numbers;  // in the order of the usage line (three or four of them)
  unsigned jobs = 0;                 // 0: one per core
  std::string output = "trajectory.png";
};

// Returns the models --model names.
std::vector<model_kind> chosen_models(const std::string& name) {
  if (name == "all") return {all_models.begin(), all_models.end()};
  return {*model_named(name)};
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
          range_of(s.numbers[2], parameter::step, allow_ranges), range_of(s.numbers[3], parameter::mass, allow_ranges)};
}

// Writes text to standard output.
void out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Returns the line that says why a summary has no answer, naming its model and launch.
std::string failure_text(const summary& s) {
  return std::string(model_name(s.model)) + " at " + shortest(s.p.v) + " " + shortest(s.p.a) + " " +
         shortest(s.p.st) + " " + shortest(s.p.m) + ": " + outcome_text(s);
}

// Says on standard error why a summary has no answer.
void report(const summary& s) { std::fprintf(stderr, "trajectory: %s\n", failure_text(s).c_str()); }

// Returns how many launches the grid holds, for a message; "more than 2^63" past the counting.
std::string launches_text(const launch_grid& grid) {
  return grid.size() == std::numeric_limits<std::int64_t>::max() ? "far more" : std::to_string(grid.size());
}

// Summary rows on standard output, between the format's header and footer.
class summary_output {
 public:
  explicit summary_output(output_format format) : format_(format) { out(summary_header(format)); }
  void row(std::string_view text) {
    out(row_separator(format_, first_));
    first_ = false;
    out(text);
  }
  void finish() { out(summary_footer(format_)); }

 private:
  output_format format_;
  bool first_ = true;
};

// Writes the summaries of every launch in the grid; a summary with no answer keeps its row (empty
// cells) and is reported on standard error. Returns the exit status.
int write_rows(const launch_grid& grid, const std::vector<model_kind>& models, output_format format, unsigned jobs) {
  summary_output rows(format);
  const bool any_failed = sweep(grid, models, format, jobs, [&](std::string_view row) { rows.row(row); }, report);
  rows.finish();
  return any_failed ? 1 : 0;
}

int run_summary(const settings& s) {
  return write_rows(grid_of(s, false), chosen_models(s.model), chosen_format(s.format), 1);
}

int run_sweep(const settings& s) {
  const launch_grid grid = grid_of(s, true);
  if (grid.size() > max_sweep_launches) {
    throw usage_error{"a sweep may have at most " + std::to_string(max_sweep_launches) + " launches, not " +
                      launches_text(grid)};
  }
  const unsigned jobs = s.jobs != 0 ? s.jobs : std::max(1u, std::thread::hardware_concurrency());
  return write_rows(grid, chosen_models(s.model), chosen_format(s.format), jobs);
}

int run_best(const settings& s) {
  const double v = range_of(s.numbers[0], parameter::speed, false).from;
  const double st = range_of(s.numbers[1], parameter::step, false).from;
  const double m = range_of(s.numbers[2], parameter::mass, false).from;
  const output_format format = chosen_format(s.format);
  summary_output rows(format);
  int status = 0;
  for (const model_kind model : chosen_models(s.model)) {
    // One launch first: a step or mass that gives no answer would give none at any angle, and
    // the search would look for it dozens of times.
    const summary probe = summarize(model, {v, 45, st, m});
    const summary best = failed(probe) ? probe : summarize(model, {v, v > 0 ? best_angle(model, v, st, m) : 0.0, st, m});
    if (failed(best)) {
      report(best);
      status = 1;
      continue;
    }
    rows.row(summary_row(format, best));
  }
  rows.finish();
  return status;
}

int run_accuracy(const settings& s) {
  const double v = range_of(s.numbers[0], parameter::speed, false).from;
  const double a = range_of(s.numbers[1], parameter::angle, false).from;
  const double m = range_of(s.numbers[2], parameter::mass, false).from;
  std::vector<accuracy_row> rows;
  int status = 0;
  for (const model_kind model : chosen_models(s.model)) {
    for (const accuracy_row& row : accuracy_table(model, v, a, m)) {
      if (failed(row.s)) {
        report(row.s);  // its row stays, without numbers
        status = 1;
      }
      rows.push_back(row);
    }
  }
  out(accuracy_text(chosen_format(s.format), rows));
  return status;
}

int run_plot(const settings& s) {
  const launch_grid grid = grid_of(s, true);
  if (grid.size() > max_plot_launches) {
    throw usage_error{"a plot may have at most " + std::to_string(max_plot_launches) + " launches, not " +
                      launches_text(grid)};
  }
  if (s.output.empty()) throw usage_error{"--output: the file name is empty"};
  std::vector<summary> summaries;
  for (std::int64_t i = 0; i < grid.size(); ++i) {
    for (const model_kind model : chosen_models(s.model)) {
      summaries.push_back(summarize(model, grid.at(i)));
      // A picture that leaves out a path without a word would mislead: no picture then.
      if (failed(summaries.back())) throw std::runtime_error(failure_text(summaries.back()));
    }
  }
  const char* const gnuplot = std::getenv("GNUPLOT");
  const std::string problem =
      draw_png(plot_script(grid, summaries), s.output, gnuplot != nullptr && *gnuplot != '\0' ? gnuplot : "gnuplot");
  if (!problem.empty()) throw std::runtime_error(problem);
  return 0;
}

// Returns true when all that went to standard output reached it; says why not on standard error.
bool flushed() {
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return true;
  std::fprintf(stderr, "trajectory: cannot write the output: %s\n", std::strerror(errno != 0 ? errno : EIO));
  return false;
}

// Adds the options every subcommand takes and the launch numbers named in the usage line.
void add_common(CLI::App& command, settings& s, std::initializer_list<const char*> numbers, bool with_format = true) {
  command.add_option("--model", s.model, "quadratic, linear, exact or all")
      ->check(CLI::IsMember({"quadratic", "linear", "exact", "all"}))
      ->capture_default_str();
  if (with_format) {
    command.add_option("--format", s.format, "table (for a person), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}))
        ->capture_default_str();
  }
  std::size_t i = 0;
  for (const char* name : numbers) {
    const std::string what = std::string(name) == "SPEED"   ? "launch speed, m/s (0 or more)"
                             : std::string(name) == "ANGLE" ? "launch angle above the horizontal, degrees"
                             : std::string(name) == "STEP"  ? "time step, s (more than 0)"
                                                            : "mass, kg (more than 0)";
    command.add_option(name, s.numbers[i++], what)->required();
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{about, "trajectory"};
  app.formatter(std::make_shared<usage_first>());  // before the subcommands, which take it over
  app.set_version_flag("--version", std::string("trajectory (") + project_name + ") " + version);
  app.require_subcommand(1);
  app.footer("Each subcommand has its own --help; man trajectory tells more.\nExit status: 0 done; 1 a path "
             "with no answer (it breaks down under too strong a drag for its step, or is still in the air "
             "after 100000000 steps; its row stays, without numbers), or a failed output or picture; 2 a "
             "usage error.");

  settings s;
  CLI::App* summary_command = app.add_subcommand(
      "summary", "Where it lands, how high it goes, how fast it comes down: one row per model.");
  add_common(*summary_command, s, {"SPEED", "ANGLE", "STEP", "MASS"});
  CLI::App* sweep_command = app.add_subcommand(
      "sweep", "Summaries for every combination of the numbers; any may be a range FROM:TO:BY (at most "
               "10000000 launches in all).");
  add_common(*sweep_command, s, {"SPEED", "ANGLE", "STEP", "MASS"});
  sweep_command->add_option("--jobs", s.jobs, "threads to use (default: one per core)")
      ->check(CLI::Range(1u, 1024u));
  CLI::App* best_command = app.add_subcommand(
      "best", "The launch angle of longest range for each model, with its summary.");
  add_common(*best_command, s, {"SPEED", "STEP", "MASS"});
  CLI::App* plot_command = app.add_subcommand(
      "plot", "A PNG picture of the paths (gnuplot); any number may be a range FROM:TO:BY (at most 50 "
              "launches in all).");
  add_common(*plot_command, s, {"SPEED", "ANGLE", "STEP", "MASS"}, false);
  plot_command->add_option("-o,--output", s.output, "the picture to write")->capture_default_str();
  CLI::App* accuracy_command = app.add_subcommand(
      "accuracy", "Range and apex errors against the exact flight for steps 0.1 to 0.0001.");
  add_common(*accuracy_command, s, {"SPEED", "ANGLE", "MASS"});

  // CLI11 would take an unknown word for a stray argument; name it as the subcommand it meant to be.
  const auto known = [&](const char* word) {
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == word) return true;
    }
    return false;
  };
  if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
    std::fprintf(stderr, "trajectory: unknown subcommand '%s' (summary, sweep, best, plot or accuracy)\n", argv[1]);
    return 2;
  }
  // CLI11 takes "-.5" for the option "-." with the value "5"; "-0.5" it knows for a number. Such
  // words are handed to it with the 0 and given back as typed once parsed.
  std::vector<std::string> words(argv, argv + argc);
  std::vector<std::pair<std::string, std::string>> spelled;  // as handed over, as typed
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].compare(0, 2, "-.") == 0) {
      spelled.emplace_back("-0" + words[i].substr(1), words[i]);
      words[i] = spelled.back().first;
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

  for (std::string& number : s.numbers) {
    for (const auto& [handed_over, typed] : spelled) {
      if (number == handed_over) number = typed;
    }
  }

  int status = 0;
  try {
    if (summary_command->parsed()) status = run_summary(s);
    if (sweep_command->parsed()) status = run_sweep(s);
    if (best_command->parsed()) status = run_best(s);
    if (accuracy_command->parsed()) status = run_accuracy(s);
    if (plot_command->parsed()) status = run_plot(s);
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
