// The target of an HTTP request: its path and its query's parameters, decoded and checked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trajectory {

// How much of a query is taken: beyond these the request is refused, not cut.
inline constexpr std::size_t max_query_parameters = 32;
inline constexpr std::size_t max_parameter_name = 32;
inline constexpr std::size_t max_parameter_value = 256;

struct parsed_target {
  std::string path;  // decoded, from the first '/'
  std::vector<std::pair<std::string, std::string>> parameters;  // in the order given, decoded
  std::string error;  // why the target is refused; empty when it was good
};

// Returns the path and parameters of target ("/api/summary?speed=20&angle=45"): %XX and, in the
// query, '+' decoded; never throws. Refused: a target that does not start with '/', a bad %
// escape, a decoded NUL, a name or value longer than the limits, more parameters than
// max_query_parameters, a parameter given twice, a name that is empty.
parsed_target parse_target(std::string_view target);

}  // namespace trajectory
