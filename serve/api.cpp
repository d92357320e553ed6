#include "serve/api.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <vector>

#include "analysis/accuracy.hpp"
#include "analysis/aim.hpp"
#include "service/answers.hpp"
#include "service/json_text.hpp"
#include "analysis/paths.hpp"
#include "service/plot.hpp"
#include "service/quote.hpp"
#include "service/request.hpp"
#include "common/work_limit.hpp"

namespace trajectory {
namespace {

using json = nlohmann::json;
using clock = std::chrono::steady_clock;

// About how many paths best follows for each launch and model, in flights straight up (the first
// launch, the search's grids of 1°, 0.1° and 0.01° and its polish, the summary at the answer; the
// coarse grid twice as wide from a height: measured, about 200 flights at 45°), and aim (both
// searches).
constexpr double best_paths = 150;
constexpr double best_paths_from_a_height = 250;
constexpr double aim_paths = 100;

// A question of the API: the command's launch numbers it takes, by name, in the order of the
// command's usage line, and the parameters it takes beside the common ones.
struct endpoint {
  std::string_view path;
  std::vector<std::string_view> numbers;  // "speed", … as the API names them
  std::vector<std::string_view> extras;   // parameters of its own
};

// The parameters every question takes: the command's options without their dashes.
constexpr std::string_view common_parameters[] = {"model", "format",  "height",  "cd",     "diameter",
                                                  "area",  "air-density", "wind", "gravity", "object",
                                                  "tolerance"};

const std::vector<endpoint>& endpoints() {
  static const std::vector<endpoint> all{
      {"/api/summary", {"speed", "angle", "step", "mass"}, {}},
      {"/api/sweep", {"speed", "angle", "step", "mass"}, {}},
      {"/api/best", {"speed", "step", "mass"}, {}},
      {"/api/aim", {"distance", "step", "mass"}, {"speed", "angle", "target-height"}},
      {"/api/accuracy", {"speed", "angle", "mass"}, {}},
      {"/api/path", {"speed", "angle", "step", "mass"}, {"points"}},
      {"/api/plot", {"speed", "angle", "step", "mass"}, {"size"}},
      {"/api/objects", {}, {}},
  };
  return all;
}

// Returns the name of a launch number as the command's messages give it ("SPEED").
std::string upper(std::string_view name) {
  std::string text(name);
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Returns the request the parameters make for the endpoint, as the command line would make it;
// throws usage_error for a parameter it does not take or a number it lacks.
request request_of(const endpoint& e, const parsed_target& target) {
  request r;
  r.format = "json";
  for (const auto& [name, value] : target.parameters) {
    const auto number = std::ranges::find(e.numbers, name);
    if (number != e.numbers.end()) {
      r.numbers[static_cast<std::size_t>(number - e.numbers.begin())] = value;
      continue;
    }
    const bool known = std::ranges::find(common_parameters, name) != std::end(common_parameters) ||
                       std::ranges::find(e.extras, name) != e.extras.end();
    if (!known) throw usage_error{"unknown parameter " + trajectory::quoted(name)};
    if (name == "model") r.model = value;
    if (name == "format") r.format = value;
    r.values["--" + name] = value;
    r.given.insert("--" + name);
  }
  for (std::size_t i = 0; i < e.numbers.size(); ++i) {
    // With a ball, its mass may be left out, as on the command line.
    const bool ball_mass = e.numbers[i] == "mass" && r.has("--object");
    if (r.numbers[i].empty() && !ball_mass) throw usage_error{upper(e.numbers[i]) + " is required"};
  }
  return r;
}

// Returns the format the request asks for: json unless csv; pictures have their own.
output_format listing_format(const request& r) {
  if (r.format != "json" && r.format != "csv") throw usage_error{"--format: " + trajectory::quoted(r.format) + " not in {json,csv}"};
  return chosen_format(r.format);
}

const char* content_type_of(output_format format) {
  return format == output_format::csv ? "text/csv; charset=utf-8" : "application/json";
}

// Returns the reply to a question whose work passed its deadline.
reply late() { return {503, "application/json", error_body("the answer took longer than this server gives one")}; }

// Returns the reply of a listing between header and footer that fill writes into a row_output
// kept as text: 200 with its text, or 503 when it ran out of time.
template <class Fill>
reply kept_listing(output_format format, std::string header, std::string footer, clock::time_point deadline,
                   Fill fill) {
  listing_text listing;
  listing.deadline = deadline;
  row_output rows(format, std::move(header), std::move(footer), listing);
  fill(rows);
  rows.finish();
  if (listing.late) return late();
  return {200, content_type_of(format), std::move(listing.text)};
}

reply summaries(const request& r, const launch_grid& grid, clock::time_point deadline) {
  const output_format format = listing_format(r);
  const std::vector<model_kind> models = chosen_models(r);
  return kept_listing(format, summary_header(format), summary_footer(format), deadline,
                      [&](row_output& rows) { sweep(grid, models, 1, rows); });
}

reply best(const request& r, clock::time_point deadline) {
  const launch_grid grid = best_grid_of(r);
  const output_format format = listing_format(r);
  const std::vector<model_kind> models = chosen_models(r);
  return kept_listing(format, summary_header(format), summary_footer(format), deadline,
                      [&](row_output& rows) { list_best(grid, models, rows); });
}

reply aim(const request& r, clock::time_point deadline) {
  const aim_question q = aim_question_of(r);
  const output_format format = listing_format(r);
  const std::vector<model_kind> models = chosen_models(r);
  return kept_listing(format, summary_header(format, true), summary_footer(format), deadline,
                      [&](row_output& rows) { list_aim(q, models, rows); });
}

reply accuracy(const request& r, clock::time_point deadline) {
  const shot launch = accuracy_shot_of(r);
  const output_format format = listing_format(r);
  const std::vector<model_kind> models = chosen_models(r);
  return kept_listing(format, "", "", deadline,
                      [&](row_output& rows) { list_accuracy(launch, models, rows); });
}

// Appends the points as the JSON array [[x,y],…].
void append_points(std::string& out, const std::vector<path_point>& points) {
  out += '[';
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ',';
    append_json_pair(out, points[i].x, points[i].y);
  }
  out += ']';
}

// Appends the landing at range x as [x,0].
void append_landing(std::string& out, double x) {
  out += '[';
  append_json_number(out, x);
  out += ",0]";
}

// One model's path, as the path answer lists it.
struct drawn_model_path {
  model_kind model;
  std::string outcome;  // empty when it flew
  std::vector<path_point> points;
  path_point apex;
  double range;
};

// Appends the path as its JSON object, keys in the order a JSON object keeps them.
void append_path(std::string& out, const drawn_model_path& path) {
  const bool flew = path.outcome.empty();
  out += "{\"apex\":";
  if (flew) {
    append_json_pair(out, path.apex.x, path.apex.y);
  } else {
    out += "null";
  }
  out += ",\"landing\":";
  if (flew) {
    append_landing(out, path.range);
  } else {
    out += "null";
  }
  out += ",\"model\":" + json(model_name(path.model)).dump() + ",\"outcome\":" + json(path.outcome).dump() +
         ",\"points\":";
  append_points(out, path.points);
  out += '}';
}

// The answer is written straight as text into one string made large enough at once: a path has
// thousands of numbers, and objects for each, or a string grown and copied, would cost several
// times their text.
reply path(const request& r, const launch_grid& grid, clock::time_point deadline) {
  std::int64_t most = 1000;
  if (r.has("--points")) {
    const std::optional<double> asked = whole_number(r.values.at("--points"));
    if (!asked || *asked < 2 || *asked > static_cast<double>(max_served_path_points) || *asked != std::floor(*asked)) {
      throw usage_error{"points: must be a whole number from 2 to " + std::to_string(max_served_path_points) + ", not " +
                        trajectory::quoted(r.values.at("--points"))};
    }
    most = static_cast<std::int64_t>(*asked);
  }
  if (r.format != "json") throw usage_error{"--format: " + trajectory::quoted(r.format) + " not in {json}"};
  const launch p = grid.at(0);
  std::vector<drawn_model_path> paths;
  std::size_t points = 0;
  for (const model_kind model : chosen_models(r)) {
    if (clock::now() > deadline) return late();
    summary s{model, p, 0, {}, 0};
    bool computed = false;
    const answered_row row = guarded_row(model, p, true, [&] {
      s = summarize(model, p, grid.c);
      computed = true;
      return s;
    });
    // Why the path has no points: the computation failed (row.failure), the launch has no
    // flight, or the drawing failed.
    drawn_model_path drawn{model, computed ? outcome_text(s) : row.failure, {}, {s.flight.apex_x, s.flight.apex_y},
                           s.flight.range};
    if (drawn.outcome.empty()) {
      try {
        drawn.points = drawn_path(s, grid.c, most);
      } catch (const std::exception& e) {
        drawn.outcome = failure_line(s) + "the drawing failed (" + e.what() + ")";
      }
    }
    points += drawn.points.size();
    paths.push_back(std::move(drawn));
  }
  const std::optional<drag_free_flight> drag_free = drag_free_path(p, grid.c.height, 200, grid.c.gravity);
  // A point takes about 2 × 18 + 3 characters: room for them all, and more is rarely needed.
  constexpr std::size_t per_point = 40;
  std::string body;
  body.reserve((points + (drag_free ? drag_free->points.size() : 0)) * per_point + 1024);
  body += "{\"drag_free\":";
  if (drag_free) {
    body += "{\"apex\":";
    append_json_pair(body, drag_free->apex.x, drag_free->apex.y);
    body += ",\"landing\":";
    append_landing(body, drag_free->range);
    body += ",\"points\":";
    append_points(body, drag_free->points);
    body += '}';
  } else {
    body += "null";
  }
  body += ",\"paths\":[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) body += ',';
    append_path(body, paths[i]);
  }
  body += "]}\n";
  return {200, "application/json", std::move(body)};
}

reply objects() {
  json list = json::array();
  for (const ball& b : balls) {
    list.push_back({{"name", b.name},
                    {"mass", b.mass},
                    {"diameter", b.diameter},
                    {"cd", b.drag_coefficient},
                    {"source", b.source}});
  }
  return {200, "application/json", list.dump() + "\n"};
}

// Draws the picture the plot subcommand draws into a file of a fresh folder, and returns it.
reply plot(const request& r, const launch_grid& grid) {
  const std::string format = r.has("--format") ? r.format : "svg";
  if (format != "svg" && format != "png") throw usage_error{"--format: " + trajectory::quoted(format) + " not in {svg,png}"};
  const picture_format picture = format == "svg" ? picture_format::svg : picture_format::png;
  const std::string size_text = r.has("--size") ? r.values.at("--size") : "1200x800";
  const std::optional<picture_size> size = parse_picture_size(size_text);
  if (!size || size->width > max_served_picture_side || size->height > max_served_picture_side) {
    throw usage_error{"--size: " + trajectory::quoted(size_text) + " is not WIDTHxHEIGHT, two whole numbers of pixels from " +
                      std::to_string(min_picture_side) + " to " + std::to_string(max_served_picture_side)};
  }
  std::vector<summary> drawn;
  for (std::int64_t i = 0; i < grid.size(); ++i) {
    for (const model_kind model : chosen_models(r)) {
      const launch p = grid.at(i);
      summary s{model, p, 0, {}, 0};
      guarded_row(model, p, true, [&] { return s = summarize(model, p, grid.c); });
      drawn.push_back(s);
    }
  }
  // A picture sets the stop signals' actions while it is drawn and puts them back after: one at a
  // time, so that each puts back the server's own.
  static std::mutex one_picture;
  const std::lock_guard<std::mutex> hold(one_picture);
  std::string folder = (std::filesystem::temp_directory_path() / "trajectory-serve-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return {500, "application/json", error_body("cannot make a folder for the picture")};
  const std::string file = folder + "/picture." + format;
  const char* const gnuplot = std::getenv("GNUPLOT");
  std::string problem;
  std::error_code ignored;
  try {
    problem = draw_picture(plot_script(grid, drawn, picture, *size), file,
                           gnuplot != nullptr && *gnuplot != '\0' ? gnuplot : "gnuplot", picture);
  } catch (const work_stopped&) {
    std::filesystem::remove_all(folder, ignored);
    throw;
  }
  std::string body;
  if (problem.empty()) {
    std::ifstream in(file, std::ios::binary);
    body.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove_all(folder, ignored);
  if (!problem.empty()) return {500, "application/json", error_body(problem)};
  return {200, picture == picture_format::svg ? "image/svg+xml" : "image/png", body};
}

// Returns about how many steps a question follows: for each launch of the grid and each model
// whose cost grows with the step, the flight without drag over the step (at the steepest angle
// when any_angle, as best and aim try many), times the paths each launch takes. From the ground
// drag only shortens a flight; from a height it is an estimate. The air model's integration
// does not depend on the step: it counts only where its points are listed (listed_air).
double estimated_steps(const launch_grid& grid, std::span<const model_kind> models, double paths, bool any_angle,
                       bool listed_air) {
  double steps = 0;
  for (std::int64_t i = 0; i < grid.size(); ++i) {
    const launch p = grid.at(i);
    const double U0 = any_angle ? p.v : launch_velocity(p).U0;
    const double H = grid.c.height;
    for (const model_kind model : models) {
      if (model == model_kind::air && !listed_air) continue;
      const double gravity = model == model_kind::air ? grid.c.gravity : g;
      const double flight_time = (U0 + std::sqrt(U0 * U0 + 2 * gravity * H)) / gravity;
      steps += paths * std::max(0.0, flight_time) / p.st;
    }
  }
  return steps;
}

// Returns the speed at which the path without drag at the question's angle passes through its
// target, up to the most aim tries: from the ground drag only ever asks for more, and the search
// follows paths up to about that speed. The most aim tries where no speed reaches the target.
double drag_free_aiming_speed(const aim_question& q) {
  const double radians = theta(q.p.a);
  const double cosine = std::cos(radians);
  // y(x) = H + x·tan a − g·x²/(2·v²·cos² a), at x = D, reaches Y for v² = g·D²/(2·cos² a·rise).
  const double rise = q.c.height + q.distance * std::tan(radians) - q.target_height;
  if (!(cosine > 0 && rise > 0)) return max_aim_speed;
  const double v = std::sqrt(g * q.distance * q.distance / (2 * cosine * cosine * rise));
  return std::isfinite(v) ? std::min(v, max_aim_speed) : max_aim_speed;
}

// Returns true when the air model's flight lands within max_quick_air_evaluations: its summary
// follows it three times, once at a tolerance 1000 times tighter, which takes about four times
// the evaluations.
bool quick_air_flight(const air_launch& a, double tolerance) {
  return air_flight_of(a, tolerance, max_quick_air_evaluations).outcome == air_outcome::flew;
}

// Refuses a question of more than max_served_steps steps.
void check_work(double steps) {
  if (!(steps <= max_served_steps)) {
    char about[32];
    std::snprintf(about, sizeof about, "%.2g", steps);
    throw usage_error{"too much work for one answer here: about " + std::string(about) + " steps of the paths, at most " +
                      shortest(max_served_steps) + " (a larger STEP, or fewer launches)"};
  }
}

// Returns about how many steps of the paths the question of the endpoint follows, its words
// checked in the command's order on the way (throws usage_error), so that the first fault named is
// the command's: the models first for summary, after the launch numbers for the others.
double work_of(const endpoint& e, const request& r) {
  if (e.path == "/api/summary") chosen_models(r);
  const auto one = [](double value) { return value_range{value, value, 1, 1}; };
  if (e.path == "/api/summary" || e.path == "/api/sweep" || e.path == "/api/path" || e.path == "/api/plot") {
    const launch_grid grid = grid_of(r, e.path != "/api/summary" && e.path != "/api/path");
    if (e.path == "/api/sweep") check_launches(grid, max_served_sweep_launches, "a sweep here");
    if (e.path == "/api/plot") check_launches(grid, max_served_plot_launches, "a plot here");
    const bool drawn = e.path == "/api/path" || e.path == "/api/plot";
    return estimated_steps(grid, chosen_models(r), drawn ? 2 : 1, false, drawn);
  } else if (e.path == "/api/best") {
    const launch_grid grid = best_grid_of(r);
    check_launches(grid, max_served_best_launches, "best here");
    return estimated_steps(grid, chosen_models(r), grid.c.height > 0 ? best_paths_from_a_height : best_paths, true,
                           false);
  } else if (e.path == "/api/aim") {
    const aim_question q = aim_question_of(r);
    const launch_grid grid{one(q.p.v), one(45), one(q.p.st), one(q.p.m), q.c};
    if (!q.by_angle) return estimated_steps(grid, chosen_models(r), aim_paths, true, false);
    const launch_grid aimed{one(drag_free_aiming_speed(q)), one(q.p.a), one(q.p.st), one(q.p.m), q.c};
    return estimated_steps(aimed, chosen_models(r), aim_paths, false, false);
  } else if (e.path == "/api/accuracy") {
    const shot launch = accuracy_shot_of(r);
    double steps = 0;
    for (const double st : accuracy_steps) {
      const launch_grid grid{one(launch.p.v), one(launch.p.a), one(st), one(launch.p.m), launch.c};
      steps += estimated_steps(grid, chosen_models(r), 2, false, false);
    }
    return steps;
  }
  return 0;
}

reply answer(const endpoint& e, const parsed_target& target, clock::time_point deadline) {
  if (e.path == "/api/objects") {
    // The balls take no launch and no option: format alone, which must be json.
    for (const auto& [name, value] : target.parameters) {
      if (name != "format") throw usage_error{"unknown parameter " + trajectory::quoted(name)};
      if (value != "json") throw usage_error{"--format: " + trajectory::quoted(value) + " not in {json}"};
    }
    return objects();
  }
  const request r = request_of(e, target);
  check_work(work_of(e, r));
  if (e.path == "/api/summary") return summaries(r, grid_of(r, false), deadline);
  if (e.path == "/api/sweep") return summaries(r, grid_of(r, true), deadline);
  if (e.path == "/api/best") return best(r, deadline);
  if (e.path == "/api/aim") return aim(r, deadline);
  if (e.path == "/api/accuracy") return accuracy(r, deadline);
  if (e.path == "/api/path") return path(r, grid_of(r, false), deadline);
  return plot(r, grid_of(r, true));
}

}  // namespace

bool api_path(std::string_view path) { return path.starts_with("/api/"); }

bool quick_question(const parsed_target& target) {
  if (!target.error.empty()) return true;
  const auto e = std::ranges::find_if(endpoints(), [&](const endpoint& e) { return e.path == target.path; });
  if (e == endpoints().end() || e->path == "/api/objects") return true;
  if (e->path != "/api/summary" && e->path != "/api/path") return false;
  const bool drawn = e->path == "/api/path";
  try {
    const request r = request_of(*e, target);
    const std::vector<model_kind> models = chosen_models(r);
    const launch_grid grid = grid_of(r, false);
    const launch p = grid.at(0);
    // The air model's listed points take a worker; its summary is quick when its flight is.
    const bool air = std::ranges::find(models, model_kind::air) != models.end();
    if (air && (drawn || !quick_air_flight(air_launch_of(p, grid.c), grid.c.tolerance))) return false;
    const auto programs = static_cast<double>(std::ranges::count_if(models, has_program));
    if (programs == 0) return true;
    if (grid.c.height != 0) return false;
    const double steps = 2 * std::max(0.0, launch_velocity(p).U0) / g / p.st;  // of each program's path
    if (steps * programs > max_quick_steps) return false;
    if (!drawn) return true;
    std::int64_t most = 1000;
    if (r.has("--points")) {
      const std::optional<double> asked = whole_number(r.values.at("--points"));
      if (!asked || !(*asked >= 2 && *asked <= static_cast<double>(max_served_path_points))) return true;  // refused
      most = static_cast<std::int64_t>(*asked);
    }
    // Each path has at most its steps' points and the landing, the path without drag 201.
    const double points = programs * std::min(static_cast<double>(most), steps + 2) + 201;
    return points <= static_cast<double>(max_quick_points);
  } catch (const usage_error&) {
    return true;  // refused at once
  }
}

bool slow_question(const parsed_target& target) {
  if (!target.error.empty()) return false;
  const auto e = std::ranges::find_if(endpoints(), [&](const endpoint& e) { return e.path == target.path; });
  if (e == endpoints().end() || e->path == "/api/objects") return false;
  if (e->path == "/api/plot") return true;
  try {
    return work_of(*e, request_of(*e, target)) > max_ordinary_steps;
  } catch (const usage_error&) {
    return false;  // refused at once
  }
}

std::string error_body(std::string_view what) {
  return json{{"error", std::string(what)}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

reply answer_api(const parsed_target& target, clock::time_point deadline,
                 std::shared_ptr<const std::atomic<bool>> called_off) {
  if (!target.error.empty()) return {400, "application/json", error_body(target.error)};
  const auto e = std::ranges::find_if(endpoints(), [&](const endpoint& e) { return e.path == target.path; });
  if (e == endpoints().end()) return {404, "application/json", error_body("no such question: " + trajectory::quoted(target.path))};
  const work_limit limit{deadline, std::move(called_off)};
  const work_limit_scope limited(&limit);
  try {
    return answer(*e, target, deadline);
  } catch (const work_stopped&) {
    return late();
  } catch (const usage_error& error) {
    return {400, "application/json", error_body(error.what)};
  } catch (const std::bad_alloc&) {
    return {503, "application/json", error_body("out of memory")};
  } catch (const std::exception& error) {
    return {500, "application/json", error_body(error.what())};
  }
}

}  // namespace trajectory
