// The listing of points: one "x y" line per point, on standard error and in Res.txt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "number.hpp"

namespace trajectory {

inline constexpr std::size_t max_line_chars = 2 * max_number_chars + 2;

// Writes the line for the point (x, y), newline included, and returns its end; requires room for
// max_line_chars.
char* format_point(char* first, double x, double y, int exponent_digits) noexcept;

// Returns 0 once all of text reached fd, else the errno of the write that failed; retries writes
// cut short or interrupted by a signal.
int write_all(int fd, std::string_view text);

// The real sinks: standard error and the file Res.txt in the working directory. Each line goes
// out in one write per sink, so a run stopped from outside leaves only whole lines. A sink that
// fails is given up and the run goes on with the other; finish() reports it.
class stream_sinks {
 public:
  explicit stream_sinks(const char* program) : program_(program) {}
  stream_sinks(const stream_sinks&) = delete;
  stream_sinks& operator=(const stream_sinks&) = delete;
  ~stream_sinks();

  void error(std::string_view line);
  void open_file();
  void file(std::string_view line);
  // Closes Res.txt, reports a failed one on standard error and returns the exit status.
  int finish();

 private:
  const char* program_;
  int fd_ = -1;
  int file_errno_ = 0;  // why Res.txt failed, or 0
  bool error_failed_ = false;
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

// Formats points and hands each line to both sinks, standard error first.
template <class Sinks>
class listing {
 public:
  template <class... Args>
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
