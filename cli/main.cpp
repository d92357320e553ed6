// trajectory: the questions people bring to a flight path, answered by each model's own code.
#include <CLI/CLI.hpp>
#include <algorithm>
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
#include "quote.hpp"
#include "row_output.hpp"
#include "subcommand_words.hpp"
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

// Returns how many launches the grid holds, for a message; "more than 2^63" past the counting.
std::string launches_text(const launch_grid& grid) {
  return grid.size() == std::numeric_limits<std::int64_t>::max() ? "far more" : std::to_string(grid.size());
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
  const bool any_failed = sweep(grid_of(s, false), chosen_models(s.model), format, 1, rows);
  return status_of(rows, any_failed);
}

int run_sweep(const settings& s) {
  const launch_grid grid = grid_of(s, true);
  if (grid.size() > max_sweep_launches) {
    throw usage_error{"a sweep may have at most " + std::to_string(max_sweep_launches) + " launches, not " +
                      launches_text(grid)};
  }
  const unsigned jobs = threads_for(s.jobs);
  const output_format format = chosen_format(s.format);
  row_output rows = row_output::summaries(format);
  const bool any_failed = sweep(grid, chosen_models(s.model), format, jobs, rows);
  return status_of(rows, any_failed);
}

// Returns the summary at the model's best angle for speed v, step st and mass m.
summary best_summary(model_kind model, double v, double st, double m) {
  // One launch first: a step or mass that gives no answer would give none at any angle, and the
  // search would look for it dozens of times.
  const summary probe = summarize(model, {v, 45, st, m});
  if (failed(probe) || probe.flight.outcome == flight_outcome::grounded) return probe;
  return summarize(model, {v, v > 0 ? best_angle(model, v, st, m) : 0.0, st, m});
}

int run_best(const settings& s) {
  const double v = range_of(s.numbers[0], parameter::speed, false).from;
  const double st = range_of(s.numbers[1], parameter::step, false).from;
  const double m = range_of(s.numbers[2], parameter::mass, false).from;
  const output_format format = chosen_format(s.format);
  row_output rows = row_output::summaries(format);
  bool any_missing = false;
  for (const model_kind model : chosen_models(s.model)) {
    // A model without an answer keeps its row, at the angle the search would start from.
    const summary_row_text row =
        guarded_row(model, {v, 45, st, m}, format, true, [&] { return best_summary(model, v, st, m); });
    rows.row(row.text);
    if (!row.failure.empty()) {
      any_missing = true;
      rows.report(row.failure);
    }
    if (!rows.flush()) break;
  }
  return status_of(rows, any_missing);
}

int run_accuracy(const settings& s) {
  const double v = range_of(s.numbers[0], parameter::speed, false).from;
  const double a = range_of(s.numbers[1], parameter::angle, false).from;
  const double m = range_of(s.numbers[2], parameter::mass, false).from;
  const output_format format = chosen_format(s.format);
  std::vector<accuracy_row> table;
  std::vector<std::string> failures;
  for (const model_kind model : chosen_models(s.model)) {
    std::vector<accuracy_row> rows;
    std::string why;
    try {
      rows = accuracy_table(model, v, a, m);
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
  }
  row_output out(format, "", "");
  out.text(accuracy_text(format, table));
  for (const std::string& line : failures) out.report(line);
  return status_of(out, !failures.empty());
}

int run_plot(const settings& s) {
  const launch_grid grid = grid_of(s, true);
  if (grid.size() > max_plot_launches) {
    throw usage_error{"a plot may have at most " + std::to_string(max_plot_launches) + " launches, not " +
                      launches_text(grid)};
  }
  if (s.output.empty()) throw usage_error{"--output: the file name is empty"};
  std::vector<summary> summaries;
  std::vector<std::string> missing;
  for (std::int64_t i = 0; i < grid.size(); ++i) {
    for (const model_kind model : chosen_models(s.model)) {
      const launch p = grid.at(i);
      summary drawn{model, p, 0, {}, 0};
      const summary_row_text row = guarded_row(model, p, output_format::csv, true, [&] {
        drawn = summarize(model, p);
        return drawn;
      });
      // A picture that leaves out a path without a word would mislead: each is named.
      if (!row.failure.empty()) missing.push_back("no curve for " + row.failure);
      summaries.push_back(drawn);
    }
  }
  const char* const gnuplot = std::getenv("GNUPLOT");
  const std::string problem =
      draw_png(plot_script(grid, summaries), s.output, gnuplot != nullptr && *gnuplot != '\0' ? gnuplot : "gnuplot");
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
  command.add_option("--model", s.model, "quadratic, linear, exact or all")
      ->check(one_of({"quadratic", "linear", "exact", "all"}))
      ->capture_default_str();
  if (with_format) {
    command.add_option("--format", s.format, "table (for a person), csv or json")
        ->check(one_of({"table", "csv", "json"}))
        ->capture_default_str();
  }
  std::size_t i = 0;
  for (const char* name : numbers) {
    const std::string what = std::string(name) == "SPEED"   ? "launch speed, m/s (0 or more)"
                             : std::string(name) == "ANGLE" ? "launch angle above the horizontal, degrees (0 to 180)"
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
             "with no answer (it breaks down under too strong a drag for its step, falls and rises again, is "
             "still in the air after 100000000 steps, or its computation fails; its row stays, without "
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
  CLI::App* best_command = app.add_subcommand(
      "best", "The launch angle of longest range for each model, with its summary.");
  add_common(*best_command, s, {"SPEED", "STEP", "MASS"});
  CLI::App* plot_command = app.add_subcommand(
      "plot", "A PNG picture of the paths (gnuplot); any number may be a range FROM:TO:BY (at most 50 "
              "launches in all).");
  add_common(*plot_command, s, {"SPEED", "ANGLE", "STEP", "MASS"}, false);
  const CLI::Option* const output_option =
      plot_command->add_option("-o,--output", s.output, "the picture to write")->capture_default_str();
  CLI::App* accuracy_command = app.add_subcommand(
      "accuracy", "Range and apex errors against the exact flight for steps 0.1 to 0.0001.");
  add_common(*accuracy_command, s, {"SPEED", "ANGLE", "MASS"});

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
      std::fprintf(stderr, "trajectory: unknown subcommand %s (summary, sweep, best, plot or accuracy)\n",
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
      std::vector<option_spec> options;
      std::vector<std::string> numbers;
      for (const CLI::Option* option : command->get_options()) {
        if (option->get_positional()) {
          numbers.push_back(option->get_name(true));
          continue;
        }
        option_spec spec;
        for (const std::string& name : option->get_snames()) spec.names.push_back("-" + name);
        for (const std::string& name : option->get_lnames()) spec.names.push_back("--" + name);
        spec.takes_value = option->get_items_expected_max() > 0;
        spec.value_name = option == output_option ? "file name" : "";
        options.push_back(std::move(spec));
      }
      const sorted_words sorted = sort_words(std::vector<std::string>(argv + 2, argv + argc), options, numbers);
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
