#include "request.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quote.hpp"

namespace trajectory {

std::vector<model_kind> chosen_models(const request& r) {
  const char* const air_option = [&]() -> const char* {
    for (const char* name : air_options) {
      if (r.has(name)) return name;
    }
    return nullptr;
  }();
  if (!r.has("--model")) {
    if (air_option != nullptr) return {model_kind::air};
    return {program_models.begin(), program_models.end()};
  }
  std::vector<model_kind> models;
  for (std::size_t from = 0; from <= r.model.size();) {
    const std::size_t comma = std::min(r.model.find(',', from), r.model.size());
    const std::string name = r.model.substr(from, comma - from);
    from = comma + 1;
    if (name != "all" && !model_named(name)) {
      throw usage_error{"--model: " + trajectory::quoted(name) + " not in {quadratic,linear,exact,air,all}"};
    }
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

double option_number(const request& r, const std::string& name, double least, bool above) {
  const auto typed = r.values.find(name);
  const std::string text = typed == r.values.end() ? std::string() : typed->second;
  const std::optional<double> value = whole_number(text);
  if (!value) throw usage_error{name + ": " + trajectory::quoted(text) + " is not a finite number"};
  if (above ? !(*value > least) : !(*value >= least)) {
    throw usage_error{name + ": must be " + (above ? "more than " : "") + shortest(least) + (above ? "" : " or more") +
                      ", not " + trajectory::quoted(text)};
  }
  return *value;
}

std::optional<ball> chosen_ball(const request& r) {
  if (!r.has("--object")) return std::nullopt;
  const std::string& name = r.values.at("--object");
  const std::optional<ball> b = ball_named(name);
  if (!b) throw usage_error{"--object: " + trajectory::quoted(name) + " is not in the table (--object list shows it)"};
  return b;
}

conditions conditions_of(const request& r) {
  conditions c;
  const double lowest = -std::numeric_limits<double>::max();
  if (r.has("--height")) c.height = option_number(r, "--height", 0, false);
  if (r.has("--wind")) c.wind = option_number(r, "--wind", lowest, false);
  if (r.has("--gravity")) c.gravity = option_number(r, "--gravity", 0, true);
  if (r.has("--air-density")) c.air_density = option_number(r, "--air-density", 0, false);
  if (r.has("--tolerance")) c.tolerance = option_number(r, "--tolerance", 0, true);
  if (r.has("--diameter") && r.has("--area")) throw usage_error{"--diameter and --area: give one, not both"};
  if (const std::optional<ball> b = chosen_ball(r)) {
    c.drag_coefficient = b->drag_coefficient;
    c.area = ball_area(b->diameter);
  }
  if (r.has("--cd")) c.drag_coefficient = option_number(r, "--cd", 0, false);
  if (r.has("--diameter")) c.area = ball_area(option_number(r, "--diameter", 0, false));
  if (r.has("--area")) c.area = option_number(r, "--area", 0, false);
  if (std::isnan(c.drag_coefficient) != std::isnan(c.area)) {
    throw usage_error{std::isnan(c.area) ? "--cd: needs the size, --diameter or --area (or an --object)"
                                         : "--diameter or --area: needs the drag coefficient, --cd (or an --object)"};
  }
  return c;
}

std::string mass_text(const request& r, std::size_t index) {
  if (!r.numbers[index].empty()) return r.numbers[index];
  const std::optional<ball> b = chosen_ball(r);
  return b ? shortest(b->mass) : r.numbers[index];
}

output_format chosen_format(const std::string& name) {
  return name == "csv" ? output_format::csv : name == "json" ? output_format::json : output_format::table;
}

value_range range_of(const std::string& text, parameter which, bool allow_range) {
  parsed_range parsed = parse_parameter(text, which, allow_range);
  if (!parsed.error.empty()) throw usage_error{parsed.error};
  return parsed.range;
}

launch_grid grid_of(const request& r, bool allow_ranges) {
  return {range_of(r.numbers[0], parameter::speed, allow_ranges), range_of(r.numbers[1], parameter::angle, allow_ranges),
          range_of(r.numbers[2], parameter::step, allow_ranges),
          range_of(mass_text(r, 3), parameter::mass, allow_ranges), conditions_of(r)};
}

launch_grid best_grid_of(const request& r) {
  return {range_of(r.numbers[0], parameter::speed, true), {45, 45, 1, 1}, range_of(r.numbers[1], parameter::step, true),
          range_of(mass_text(r, 2), parameter::mass, true), conditions_of(r)};
}

std::string launches_text(const launch_grid& grid) {
  return grid.size() == std::numeric_limits<std::int64_t>::max() ? "far more" : std::to_string(grid.size());
}

void check_launches(const launch_grid& grid, std::int64_t most, const std::string& who) {
  if (grid.size() > most) {
    throw usage_error{who + " may have at most " + std::to_string(most) + " launches, not " + launches_text(grid)};
  }
}

shot accuracy_shot_of(const request& r) {
  const double v = range_of(r.numbers[0], parameter::speed, false).from;
  const double a = range_of(r.numbers[1], parameter::angle, false).from;
  const double m = range_of(mass_text(r, 2), parameter::mass, false).from;
  return {{v, a, 1, m}, conditions_of(r)};
}

aim_question aim_question_of(const request& r) {
  const std::optional<double> D = whole_number(r.numbers[0]);
  if (!D || !(*D > 0)) throw usage_error{"DISTANCE: must be a number more than 0, not " + trajectory::quoted(r.numbers[0])};
  const double st = range_of(r.numbers[1], parameter::step, false).from;
  const double m = range_of(mass_text(r, 2), parameter::mass, false).from;
  if (r.has("--speed") == r.has("--angle")) throw usage_error{"--speed and --angle: give exactly one of them"};
  const bool by_angle = r.has("--angle");
  const double v = by_angle ? 0 : option_number(r, "--speed", 0, false);
  const double a = by_angle ? option_number(r, "--angle", 0, false) : 0;
  if (a > 90) throw usage_error{"--angle: must be from 0 to 90 degrees, not " + trajectory::quoted(r.values.at("--angle"))};
  const double Y =
      r.has("--target-height") ? option_number(r, "--target-height", -std::numeric_limits<double>::max(), false) : 0;
  return {*D, Y, {v, a, st, m}, by_angle, conditions_of(r)};
}

}  // namespace trajectory
