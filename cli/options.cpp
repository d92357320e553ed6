#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "models/registry.hpp"
#include "service/closest_name.hpp"
#include "service/quote.hpp"
#include "service/units.hpp"

namespace trajectory {
namespace {

// Returns a count as a word, as the help says it: "four"; past ten, in digits.
std::string count_word(std::size_t count) {
  constexpr std::array<const char*, 11> words{"no", "one", "two", "three", "four", "five",
                                              "six", "seven", "eight", "nine", "ten"};
  return count < words.size() ? words[count] : std::to_string(count);
}

// Returns the unit a launch number is in, as the help shows it after the number's name.
const char* unit_of(std::string_view name) {
  return name == "SPEED" ? "(m/s)" : name == "ANGLE" ? "(°)" : name == "STEP" ? "(s)" : name == "MASS" ? "(kg)" : "(m)";
}

// Returns what a launch number is, for the help.
std::string number_help(std::string_view name) {
  return name == "SPEED"      ? "launch speed, m/s (0 or more)"
         : name == "ANGLE"    ? "launch angle above the horizontal, degrees (0 to 180; from -90 with a --height above 0)"
         : name == "STEP"     ? "time step, s (more than 0); for air the spacing of its listed points"
         : name == "DISTANCE" ? "distance to the target, m (more than 0)"
                              : "mass, kg (more than 0); with --object left out, the ball's own (another needs --mass-override)";
}

// Returns the check of --model: names of model_choices(), one or several with commas.
CLI::Validator model_list_check() {
  const CLI::Validator model_names = one_of(model_choices());
  return CLI::Validator(
      [model_names](std::string& value) {
        for (std::size_t from = 0; from <= value.size();) {
          const std::size_t comma = std::min(value.find(',', from), value.size());
          std::string name = value.substr(from, comma - from);
          if (const std::string wrong = model_names(name); !wrong.empty()) return wrong;
          from = comma + 1;
        }
        return std::string();
      },
      model_names.get_description());
}

}  // namespace

CLI::Validator one_of(std::vector<std::string> names) {
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "{" : ",") + name;
  listed += "}";
  return CLI::Validator(
      [names, listed](std::string& value) {
        const bool known = std::find(names.begin(), names.end(), value) != names.end();
        return known ? std::string() : trajectory::quoted(value) + " not in " + listed + did_you_mean(value, names);
      },
      listed);
}

std::vector<std::string> model_choices() {
  std::vector<std::string> names;
  for (const model_info& model : model_table) names.emplace_back(model.name);
  names.emplace_back("all");
  return names;
}

std::string model_help() {
  std::string text;
  for (const model_info& model : model_table) text += (text.empty() ? "" : ", ") + std::string(model.name);
  return text + " or all (all " + count_word(model_table.size()) + "), or several with commas: " +
         std::string(model_table.front().name) + "," + std::string(model_table.back().name);
}

namespace {

// Returns a number of the kind with a unit, as the help shows one.
const char* unit_example(quantity kind) {
  switch (kind) {
    case quantity::speed: return "167mph";
    case quantity::length: return "275yd";
    case quantity::angle: return "0.19rad";
    case quantity::spin: return "280rad/s";
    case quantity::mass: return "5oz";
    case quantity::time: return "10ms";
    case quantity::plain: break;
  }
  return "";
}

}  // namespace

void add_unit_help(CLI::App& command) {
  for (CLI::Option* option : command.get_options()) {
    const quantity kind = quantity_named(option->get_name());
    if (kind == quantity::plain || option->get_description().find(" with a unit ") != std::string::npos) continue;
    option->description(option->get_description() + "; or with a unit of " + units_text(kind) + " (" +
                        unit_example(kind) + ")");
  }
}

void add_units_option(CLI::App& command, settings& s, const std::string& help) {
  command.add_option("--units", s.units, help)->check(one_of({"si", "us"}))->capture_default_str();
}

void add_common_options(CLI::App& command, settings& s, std::initializer_list<const char*> numbers,
                        bool with_format) {
  command.add_option("--model", s.model, model_help())->check(model_list_check())->capture_default_str();
  if (with_format) {
    command.add_option("--format", s.format, "table (for a person), csv or json")
        ->check(one_of({"table", "csv", "json"}))
        ->capture_default_str();
    command
        .add_option("--columns", s.columns,
                    "the columns to show, as csv names them, with commas: model,angle,range (default: a few "
                    "for the table, all for csv and json)")
        ->type_name("LIST");
    add_units_option(command, s,
                     "the units of the table and of any picture: si, or us for yards (range, apex x, drift, "
                     "range error, miss; distances), feet (apex y; heights) and mph (speeds); csv and json keep SI "
                     "numbers and their column names");
  }
  std::size_t i = 0;
  for (const char* name : numbers) {
    // MASS may be left out with --object: the words' sorting counts the numbers.
    CLI::Option* number = command.add_option(name, s.numbers[i++], number_help(name))->type_name(unit_of(name));
    if (std::string_view(name) != "MASS") number->required();
    if (std::string_view(name) == "MASS") {
      command
          .add_flag("--mass-override", s.mass_override,
                    "fly the --object ball at MASS rather than at its own mass (else MASS beside --object is refused)")
          ->group("Air model");
    }
  }
  command.add_option("--height", s.values["--height"],
                     "launch height above the ground, m (0 or more; default 0); with the standard atmosphere "
                     "(--altitude and the like), the launch at most 20000 m above sea level")
      ->type_name("(m)");
  const auto air = [&](const char* option, const char* unit, const std::string& help,
                       const char* models = "; air model") {
    command.add_option(option, s.values[option], help + models)->type_name(unit)->group("Air model");
  };
  air("--cd", "NUMBER", "drag coefficient C_d, no unit (0 or more)");
  air("--diameter", "(m)", "ball diameter, m (0 or more); or --area, not both");
  air("--area", "(m²)", "cross-section area, m² (0 or more)");
  air("--air-density", "(kg/m³)", "air density RHO, kg/m³ (0 or more; default 1.225)");
  air("--wind", "(m/s)", "wind speed, m/s, positive along the shot (default 0)");
  air("--gravity", "(m/s²)", "gravity, m/s² (more than 0; default 9.8)", "; air and drag-free models");
  air("--object", "NAME", "a ball of the table: its mass, diameter and C_d ('--object list' shows them); "
                  "several with commas (football,shot-put) give rows and curves for each, in summary, sweep, best, aim and plot",
      "; air and drag-free models (drag-free takes its mass alone)");
  air("--tolerance", "NUMBER", "relative and absolute tolerance of the integration, no unit (more than 0; default 1e-10); "
                     "the range error is an estimate, the difference from a tolerance 1000 times tighter, "
                     "within a factor 2 of the error against 1e-13 where that error is above rounding");
  air("--spin", "(rpm)", "spin, revolutions per minute, positive backspin, negative topspin (-50000 to 50000; "
                "default none, and 0 is none); needs the ball's size. The axis stays fixed in space; the model has no gyroscopic drift, "
                "no buoyancy and no Coriolis force");
  air("--spin-axis", "(°)", "tilt of the spin axis, degrees, positive curves right, a golfer's fade (-90 to 90; "
                     "default 0); with --spin");
  air("--spin-decay", "(s)", "time constant of the spin's slowing, s (more than 0), or none (default: the ball's); "
                      "with --spin");
  air("--cl", "NUMBER", "a constant lift coefficient C_L, no unit (0 to 1; default: the ball's fit to its spin); "
              "with --spin");
  air("--crosswind", "(m/s)", "wind across the shot, m/s, positive blows to the right (default 0)");
  air("--drag-table", "FILE", "C_d against Mach or Reynolds number: a CSV headed mach,cd or reynolds,cd, "
                      "then rows of two numbers, the first increasing; needs the ball's size");
  air("--altitude", "(m)", "the ground above sea level, m (-500 to 20000, the span the standard atmosphere "
                    "covers, which the launch at --height above it keeps within); the air follows the standard "
                    "atmosphere, not with --air-density");
  air("--temperature", "(°C)", "air temperature at the ground, °C (above -273.15, at most 100; default: the "
                       "standard atmosphere's)");
  air("--pressure", "(hPa)", "air pressure at the ground, hPa (more than 0; default: the standard atmosphere's)");
  air("--humidity", "(%)", "relative humidity, percent (0 to 100; default 0)");
  add_unit_help(command);
}

}  // namespace trajectory
