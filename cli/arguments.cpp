#include "arguments.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "reader.hpp"

namespace trajectory {
namespace {

// Returns the number that is the whole of text, or nothing; never throws.
std::optional<double> whole_number(std::string_view text) {
  const char* const first = text.data();
  const char* const last = first + text.size();
  if (text.empty() || text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) return std::nullopt;
  const read_result r = read_number(first, last);
  if (r.ec != read_error::none || r.ptr != last || !std::isfinite(r.value)) return std::nullopt;
  return r.value;
}

// Returns what is wrong with value as the parameter, or an empty text.
std::string check(double value, parameter which) {
  switch (which) {
    case parameter::speed: return value >= 0 ? "" : "must be 0 or more";
    case parameter::angle: return "";
    case parameter::step:
    case parameter::mass: return value > 0 ? "" : "must be more than 0";
  }
  return "";
}

// Returns the error line "NAME: what".
std::string fault(parameter which, std::string_view what) {
  return std::string(parameter_name(which)) + ": " + std::string(what);
}

}  // namespace

std::string_view parameter_name(parameter which) {
  switch (which) {
    case parameter::speed: return "SPEED";
    case parameter::angle: return "ANGLE";
    case parameter::step: return "STEP";
    case parameter::mass: return "MASS";
  }
  return "";
}

double value_range::at(std::int64_t i) const {
  if (i == 0) return from;
  const double value = from + static_cast<double>(i) * by;
  if (!(value < to)) return to;
  // from + i·by carries the rounding of by (0:90:0.1 would give 45.300000000000004); the value a
  // person means, and would type, is that sum to 15 significant digits.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
  double meant = value;
  std::from_chars(text, end, meant);
  return meant;
}

parsed_range parse_parameter(std::string_view text, parameter which, bool allow_range) {
  parsed_range result;
  std::string quoted(1, '\'');  // built up piece by piece: gcc 12 misjudges "'" + text + "'"
  quoted.append(text).push_back('\'');
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const std::optional<double> value = whole_number(text);
    if (!value) return {{}, fault(which, quoted + " is not a finite number")};
    if (const std::string wrong = check(*value, which); !wrong.empty()) {
      return {{}, fault(which, wrong + ", not " + quoted)};
    }
    result.range = {*value, *value, 1, 1};
    return result;
  }
  if (!allow_range) return {{}, fault(which, quoted + ": a range FROM:TO:BY is for sweep and plot only")};

  const std::size_t second = text.find(':', colon + 1);
  if (second == std::string_view::npos || text.find(':', second + 1) != std::string_view::npos) {
    return {{}, fault(which, quoted + " is not a range FROM:TO:BY")};
  }
  const std::optional<double> from = whole_number(text.substr(0, colon));
  const std::optional<double> to = whole_number(text.substr(colon + 1, second - colon - 1));
  const std::optional<double> by = whole_number(text.substr(second + 1));
  if (!from || !to || !by) return {{}, fault(which, quoted + ": FROM, TO and BY must be finite numbers")};
  if (!(*by > 0)) return {{}, fault(which, quoted + ": BY must be more than 0")};
  if (*from > *to) return {{}, fault(which, quoted + ": FROM must not be above TO")};
  for (const double end : {*from, *to}) {
    if (const std::string wrong = check(end, which); !wrong.empty()) {
      return {{}, fault(which, quoted + ": every value " + wrong)};
    }
  }
  // A hair of slack, so that 0:1:0.1 keeps its last value despite rounding.
  const double steps = std::floor((*to - *from) / *by * (1 + 1e-12));
  if (!(steps < static_cast<double>(max_sweep_launches))) {
    return {{}, fault(which, quoted + ": more than " + std::to_string(max_sweep_launches) + " values")};
  }
  result.range = {*from, *to, *by, static_cast<std::int64_t>(steps) + 1};
  return result;
}

}  // namespace trajectory
