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
#include <new>
#include <optional>
#include <limits>
#include <utility>
#include <string>
#include <thread>
#include <vector>

#include "service/answers.hpp"
#include "service/launch_numbers.hpp"
#include "service/format.hpp"
#include "models/air/objects.hpp"
#include "common/out_of_memory.hpp"
#include "service/plot.hpp"
#include "cli/progress.hpp"
#include "service/quote.hpp"
#include "service/request.hpp"
#include "service/row_output.hpp"
#include "serve/server.hpp"
#include "cli/subcommand_words.hpp"
#include "analysis/summary.hpp"
#include "service/sweep.hpp"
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

// The settings every subcommand takes beside its question.
struct settings : request {
  std::string columns;  // --columns, as typed
  unsigned jobs = 0;    // 0: one per core
  const CLI::App* command = nullptr;  // the subcommand given, once parsed
  std::string output = "trajectory.png";
  std::string size = "1200x800";  // of the picture, WIDTHxHEIGHT in pixels
  bool quiet = false;             // no progress line
  std::string chart;              // sweep's and best's --plot: the picture to write, if any
  std::string chart_y = "range";  // sweep's --y: the column it draws
};

// Returns true when the option was given to the subcommand.
bool given(const settings& s, const char* name) { return s.has(name); }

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


// Returns the progress line for the subcommand's work, or none with --quiet or where no terminal
// would show it.
std::unique_ptr<progress_observer> progress_of(const settings& s) {
  if (s.quiet || !terminal_for_progress()) return nullptr;
  return std::make_unique<terminal_progress>();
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
  const listing_style style = listing_style_of(chosen_format(s.format), s.columns);
  // The models first: a misplaced air option is named before any number.
  const std::vector<model_kind> models = chosen_models(s);
  const launch_grid grid = grid_of(s, false);
  row_output rows = row_output::summaries(style);
  const bool any_failed = sweep(grid, models, 1, rows);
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
  const listing_style style = listing_style_of(chosen_format(s.format), s.columns);
  const std::vector<model_kind> models = chosen_models(s);
  row_output rows = row_output::summaries(style);
  const bool any_failed = sweep(grid, models, jobs, rows, progress_of(s).get());
  const int status = status_of(rows, any_failed);
  // A chart of the rows that did not all go out would draw a run nobody saw: the old file stays.
  if (!charted || rows.failed()) return status;
  // The rows went out as they were computed; the chart computes them again, once all are out,
  // rather than holding every row of a sweep that may not want a picture.
  std::vector<summary> summaries;
  for (std::int64_t i = 0; i < grid.size(); ++i) {
    for (const model_kind model : models) {
      const launch p = grid.at(i);
      summary drawn{model, p, 0, {}, 0};
      guarded_row(model, p, true, [&] { return drawn = summarize(model, p, grid.c); });
      summaries.push_back(drawn);
    }
  }
  draw(chart_script(grid, summaries, s.chart_y, true, picture), s.chart, picture);
  return status;
}

int run_best(const settings& s) {
  const launch_grid grid = best_grid_of(s);
  check_launches(grid, max_sweep_launches, "best");
  const bool charted = given(s, "--plot");
  const picture_format picture = charted ? picture_file_format("--plot", s.chart) : picture_format::png;
  if (charted) check_chart(grid, "best");
  const listing_style style = listing_style_of(chosen_format(s.format), s.columns);
  row_output rows = row_output::summaries(style);
  std::vector<summary> found;
  const bool any_missing = list_best(grid, chosen_models(s), rows, progress_of(s).get(), charted ? &found : nullptr);
  const int status = status_of(rows, any_missing);
  // A launch without a flight has no best angle to draw.
  std::erase_if(found, [](const summary& best) { return best.flight.outcome != flight_outcome::flew; });
  if (charted && !rows.failed()) draw(chart_script(grid, found, "angle", false, picture), s.chart, picture);
  return status;
}

int run_accuracy(const settings& s) {
  const shot launch = accuracy_shot_of(s);
  const std::vector<model_kind> models = chosen_models(s);
  const output_format format = chosen_format(s.format);
  row_output out(format, "", "");
  return status_of(out, list_accuracy(launch, models, out, progress_of(s).get()));
}

int run_aim(const settings& s) {
  const aim_question q = aim_question_of(s);
  const listing_style style = listing_style_of(chosen_format(s.format), s.columns);
  row_output out = row_output::aimed(style);
  return status_of(out, list_aim(q, chosen_models(s), out));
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
      const answered_row row = guarded_row(model, p, true, [&] {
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
        : std::string(name) == "ANGLE"    ? "launch angle above the horizontal, degrees (0 to 180; from -90 with a --height above 0)"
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

int run_command(int argc, char** argv) {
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
  aim_command->add_option("--angle", s.values["--angle"], "launch angle, degrees (0 to 90; from -90 with a --height above 0); or --speed")
      ->type_name("(°)");
  aim_command->add_option("--target-height", s.values["--target-height"], "height of the target, m (default 0)")
      ->type_name("(m)");

  server_settings served;
  CLI::App* serve_command = app.add_subcommand(
      "serve", "An interactive page in the browser, served on this machine: the paths drawn live as sliders "
               "move, the table with each model's error, best, aim, charts and exports; and its JSON API "
               "(/api/summary, /api/sweep, /api/best, /api/aim, /api/accuracy, /api/path).");
  serve_command
      ->add_option("--port", served.port, "the port to listen on (0: a free one, printed)")
      ->check(CLI::Validator(
          [](std::string& value) {
            const bool whole = !value.empty() && value.size() <= 5 &&
                               value.find_first_not_of("0123456789") == std::string::npos;
            return whole && std::stoi(value) <= 65535 ? std::string()
                                                       : trajectory::quoted(value) + " not in range 0 to 65535";
          },
          "UINT in [0 - 65535]"))
      ->capture_default_str();
  serve_command
      ->add_option("--bind", served.bind,
                   "the address to listen on; other than loopback, anyone who can reach it may use the server")
      ->capture_default_str();
  serve_command->add_flag("--open", served.open, "open the page in the desktop's browser (xdg-open)");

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
      std::fprintf(stderr, "trajectory: unknown subcommand %s (summary, sweep, best, plot, accuracy, aim or serve)\n",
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
  for (const CLI::Option* option : s.command->get_options()) {
    if (option->count() == 0) continue;
    for (const std::string& name : option->get_lnames()) s.given.insert("--" + name);
    for (const std::string& name : option->get_snames()) s.given.insert("-" + name);
  }
  if (s.values["--object"] == "list") {
    std::fputs(ball_table().c_str(), stdout);
    return flushed() ? 0 : 1;
  }
  if (serve_command->parsed()) return serve(served);
  int status = 0;
  try {
    const bool columns = s.command->get_option_no_throw("--columns") != nullptr && given(s, "--columns");
    if (const std::string wrong = trajectory::column_list_error(s.columns); columns && !wrong.empty()) {
      throw usage_error{wrong};
    }
    if (summary_command->parsed()) status = run_summary(s);
    if (sweep_command->parsed()) status = run_sweep(s);
    if (best_command->parsed()) status = run_best(s);
    if (accuracy_command->parsed()) status = run_accuracy(s);
    if (plot_command->parsed()) status = run_plot(s);
    if (aim_command->parsed()) status = run_aim(s);
  } catch (const usage_error& e) {
    std::fprintf(stderr, "trajectory: %s\n", e.what.c_str());
    return 2;
  } catch (const std::bad_alloc&) {
    throw;  // said by main, as it may come from anywhere
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "trajectory: %s\n", e.what());
    return 1;
  }
  return flushed() ? status : 1;
}

// Out of memory anywhere, in any thread, even before main (CLI11 makes its validators then): one
// line and status 1, the rows so far whole.
[[gnu::constructor(101)]] static void end_out_of_memory_with_a_line_from_the_start() {
  end_out_of_memory_with_a_line("trajectory");
}

int main(int argc, char** argv) {
  try {
    return run_command(argc, argv);
  } catch (const std::bad_alloc&) {
    report_out_of_memory("trajectory");
    return 1;
  }
}
