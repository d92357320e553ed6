// The listing of points: one "x y" line per point, handed to two sinks.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/writer.hpp"

namespace trajectory {

inline constexpr std::size_t max_line_chars = 2 * max_number_chars + 2;

// Writes the line for the point (x, y), newline included, and returns its end; requires room for
// max_line_chars.
char* format_point(char* first, double x, double y, int exponent_digits) noexcept;

// Where the lines go: error() to standard error, open_file() creates Res.txt, file() to Res.txt.
template <class S>
concept line_sinks = requires(S& sinks, std::string_view line) {
  sinks.error(line);
  sinks.open_file();
  sinks.file(line);
};

// Sinks in memory, for tests, fuzzing and benchmarks.
struct memory_sinks {
  std::string error_text;
  std::string file_text;
  bool opened = false;

  void error(std::string_view line) { error_text += line; }
  void open_file() { opened = true; }
  void file(std::string_view line) { file_text += line; }
};

// Formats points and hands each line to both sinks, standard error first. A point_listing.
template <line_sinks Sinks>
class listing {
 public:
  template <class... Args>
    requires std::constructible_from<Sinks, Args&&...>
  explicit listing(int exponent_digits, Args&&... args)
      : sinks(static_cast<Args&&>(args)...), exponent_digits_(exponent_digits) {}

  // The stepping programs compute their first point before Res.txt exists.
  void first(double x, double y) {
    const std::string_view line = format(x, y);
    sinks.error(line);
    sinks.open_file();
    sinks.file(line);
  }
  void open() { sinks.open_file(); }
  void point(double x, double y) {
    const std::string_view line = format(x, y);
    sinks.error(line);
    sinks.file(line);
  }

  Sinks sinks;

 private:
  std::string_view format(double x, double y) {
    return {line_, static_cast<std::size_t>(format_point(line_, x, y, exponent_digits_) - line_)};
  }

  int exponent_digits_;
  char line_[max_line_chars];
};

}  // namespace trajectory
