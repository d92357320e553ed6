#include "format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <vector>

namespace trajectory {
namespace {

// Returns value with three significant digits, for a percentage.
std::string three_digits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// Returns text padded with blanks to width characters (UTF-8 aware: ° is one character), and at
// least one blank after it, so that no two columns run together.
std::string pad(std::string_view text, std::size_t width) {
  std::size_t shown = 0;
  for (const char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  std::string padded(text);
  padded.append(shown < width ? width - shown : 1, ' ');
  return padded;
}

struct column {
  const char* name;
  const char* unit;
  std::size_t width;
};

// The table's columns, in the csv's order.
constexpr column table_columns[] = {
    {"model", "", 10},       {"speed", "(m/s)", 9},         {"angle", "(°)", 9},
    {"step", "(s)", 9},      {"mass", "(kg)", 9},           {"points", "", 10},
    {"flight time", "(s)", 13}, {"range", "(m)", 11},       {"apex x", "(m)", 11},
    {"apex y", "(m)", 11},   {"apex time", "(s)", 11},      {"impact speed", "(m/s)", 14},
    {"impact angle", "(° below)", 14}, {"range error", "(m)", 0},
};

constexpr const char* csv_columns =
    "model,speed,angle,step,mass,points,flight_time,range,apex_x,apex_y,apex_time,impact_speed,"
    "impact_angle,range_error";

// Returns the cells of a summary, numbers in the given form; the flight's cells are empty when it
// did not fly.
template <class Number>
std::vector<std::string> cells(const summary& s, Number number) {
  std::vector<std::string> out{std::string(model_name(s.model)), number(s.p.v), number(s.p.a), number(s.p.st),
                               number(s.p.m), std::to_string(s.points)};
  const traced_flight& f = s.flight;
  const bool flew = f.outcome == flight_outcome::flew;
  for (const double value : {f.flight_time, f.range, f.apex_x, f.apex_y, f.apex_time, f.impact_speed,
                             f.impact_angle, s.range_error}) {
    // A value past the doubles (a range error from a closed form that overflowed) has no number.
    out.push_back(flew && std::isfinite(value) ? number(value) : std::string());
  }
  return out;
}

// Returns the note under a table row whose range is more than 1% off the exact one, or nothing.
std::string range_note(const summary& s) {
  const traced_flight& f = s.flight;
  if (f.outcome != flight_outcome::flew || !(std::fabs(s.range_error) > 0.01 * std::fabs(f.range))) return "";
  return "  note: " + std::string(model_name(s.model)) + " lands " + six_digits(std::fabs(s.range_error)) +
         " m (" + three_digits(100 * std::fabs(s.range_error) / std::fabs(f.range)) + "%) " +
         ((s.range_error > 0) == (f.range > 0) ? "beyond" : "short of") + " the exact range; a step of " +
         six_digits(suggested_step(s.p.st, f.range, s.range_error)) + " s or less brings it under 0.1%\n";
}

const char* json_names[] = {"model", "speed", "angle", "step", "mass", "points", "flight_time", "range",
                            "apex_x", "apex_y", "apex_time", "impact_speed", "impact_angle", "range_error"};

}  // namespace

std::string six_digits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string outcome_text(const summary& s) {
  const bool exact = s.model == model_kind::exact;
  const std::string at = std::to_string(s.flight.steps);
  switch (s.flight.outcome) {
    case flight_outcome::flew: break;
    case flight_outcome::no_flight: return "no flight: the launch does not rise above the ground";
    case flight_outcome::grounded:
      return exact ? "no flight at this step: its first point is not above the ground (a flight shorter than "
                     "one step)"
                   : "no flight at this step: its first point is not above the ground (the first step's "
                     "drag throws it back; try a smaller step)";
    case flight_outcome::unstable:
      return exact ? "no answer: the closed form overflows at step " + at + " (its terms pass the largest double)"
                   : "no answer: the path breaks down at step " + at +
                         " (the drag is too strong for this step; try a smaller one)";
    case flight_outcome::step_bound:
      return "no answer: still in the air after " + at + " steps (try a larger step)";
    case flight_outcome::not_one_peak:
      return "no answer: the path falls and then rises again at step " + at +
             " before it lands, so it has no single apex";
    case flight_outcome::computation_failed: return "no answer: the computation failed";
  }
  return "";
}

std::string failure_line(const summary& s) {
  return std::string(model_name(s.model)) + " at " + shortest(s.p.v) + " " + shortest(s.p.a) + " " +
         shortest(s.p.st) + " " + shortest(s.p.m) + ": " + outcome_text(s);
}

std::string shortest(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return {text, end};
}

double suggested_step(double st, double range, double range_error) {
  const double wanted = st * 0.001 * std::fabs(range) / std::fabs(range_error);
  const double decade = std::pow(10.0, std::floor(std::log10(wanted)));
  for (const double mantissa : {5.0, 2.0, 1.0}) {
    if (mantissa * decade <= wanted) return mantissa * decade;
  }
  return decade;
}

std::string summary_header(output_format format) {
  switch (format) {
    case output_format::csv: return std::string(csv_columns) + "\n";
    case output_format::json: return "[";
    case output_format::table: break;
  }
  std::string names, units;
  for (const column& c : table_columns) {
    names += pad(c.name, c.width);
    units += pad(c.unit, c.width);
  }
  return names + "\n" + units + "\n";
}

std::string summary_row(output_format format, const summary& s) {
  switch (format) {
    case output_format::csv: {
      std::string line;
      for (const std::string& cell : cells(s, shortest)) line += (line.empty() ? "" : ",") + cell;
      return line + "\n";
    }
    case output_format::json: {
      const std::vector<std::string> values = cells(s, shortest);
      std::string object = "{";
      for (std::size_t i = 0; i < values.size(); ++i) {
        const bool text = i == 0;
        const std::string value = text ? "\"" + values[i] + "\"" : values[i].empty() ? "null" : values[i];
        object += (i == 0 ? "\"" : ",\"") + std::string(json_names[i]) + "\":" + value;
      }
      return object + "}";
    }
    case output_format::table: break;
  }
  const std::vector<std::string> values = cells(s, six_digits);
  std::string line;
  const bool flew = s.flight.outcome == flight_outcome::flew;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!flew && i == 6) {
      line += outcome_text(s);
      break;
    }
    line += pad(values[i], table_columns[i].width);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "\n" + range_note(s);
}

std::string_view row_separator(output_format format, bool first) {
  if (format != output_format::json) return "";
  return first ? "\n" : ",\n";
}

std::string summary_footer(output_format format) { return format == output_format::json ? "\n]\n" : ""; }

std::string accuracy_text(output_format format, const std::vector<accuracy_row>& rows) {
  std::string text;
  const auto number = [&](double value) {
    if (!std::isfinite(value)) return std::string(format == output_format::json ? "null" : "");
    return format == output_format::table ? six_digits(value) : shortest(value);
  };
  if (format == output_format::csv) text = "model,step,range,range_error,apex_error,order\n";
  if (format == output_format::json) text = "[";
  if (format == output_format::table) {
    text = pad("model", 11) + pad("step (s)", 10) + pad("range (m)", 12) + pad("range error (m)", 17) +
           pad("apex error (m)", 16) + "order\n";
  }
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const accuracy_row& r = rows[i];
    const bool flew = r.s.flight.outcome == flight_outcome::flew;
    const std::string model(model_name(r.s.model));
    const std::string cells[] = {number(r.s.p.st), number(flew ? r.s.flight.range : none),
                                 number(flew ? r.s.range_error : none), number(r.apex_error), number(r.order)};
    if (format == output_format::csv) {
      text += model + "," + cells[0] + "," + cells[1] + "," + cells[2] + "," + cells[3] + "," + cells[4] + "\n";
    } else if (format == output_format::json) {
      text += std::string(row_separator(format, i == 0)) + "{\"model\":\"" + model + "\",\"step\":" + cells[0] +
              ",\"range\":" + cells[1] + ",\"range_error\":" + cells[2] + ",\"apex_error\":" + cells[3] +
              ",\"order\":" + cells[4] + "}";
    } else {
      std::string line = pad(model, 11) + pad(cells[0], 10) + pad(cells[1], 12) + pad(cells[2], 17) +
                         pad(cells[3], 16) + cells[4];
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line + "\n";
    }
  }
  if (format == output_format::json) text += "\n]\n";
  return text;
}

}  // namespace trajectory
