/*
 * Answers the command line that the listing programs share. answer_command_line has
 * parse_arguments sort the first argument into an action, then either returns nothing, so that the
 * caller goes on to run, or writes one text and returns the exit status. The texts are put
 * together whole in memory before the write, and nothing is kept between calls.
 */
#include "common/command_line.hpp"

#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "common/sinks.hpp"
#include "trajectory_version.hpp"

namespace trajectory {

namespace {

// Both statuses are promised under "Exit status" in shared_help, so the numbers and that text
// change together.
constexpr int status_write_failed = 1;
constexpr int status_bad_argument = 2;

// Reading and writing are the same for every listing program; the text follows the README's
// "Reading the numbers" and "Output", in brief.
constexpr std::string_view shared_help = R"(
It asks for four numbers on standard input: the launch speed, the launch angle
above the horizontal in degrees, the time step and the mass. They may stand on
one line or several, separated by any white space. A number is an optional
sign, digits with at most one decimal point, and an optional exponent (2.5e-3).
Anything that is not a number reads as 0, and so does every number after it and
every number missing at the end; no input is rejected.

Each point is one line "x y": the horizontal and then the vertical position,
with six significant digits. The lines go to standard error and to the file
Res.txt in the current directory, which is created or emptied first. The prompt
goes to standard output.

Options:
      --help     display this help and exit
      --version  output version information and exit

Environment:
  PRINTF_EXPONENT_DIGITS  a value starting with 0, 1 or 2 gives two-digit
                          exponents (1e+06) instead of three (1e+006)

Exit status:
  0  the listing reached standard error and Res.txt
  1  standard error or Res.txt could not be written (with --help or --version:
     standard output)
  2  an unexpected argument
)";

std::string concat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (const std::string_view part : parts) text += part;
  return text;
}

// Writes text to standard output; on failure says why on standard error, as the status alone
// would leave a script guessing.
int answer(std::string_view program, const std::string& text) {
  // write_all gives 0 or an errno value, which strerror turns into words below.
  const int failure = write_all(STDOUT_FILENO, text);
  if (failure == 0) return 0;
  write_all(STDERR_FILENO, concat({program, ": write error: ", std::strerror(failure), "\n"}));
  return status_write_failed;
}

}  // namespace

program_request parse_arguments(int argc, const char* const* argv) {
  // argc counts the program's own name, so below 2 there is no argument, and the default request
  // means run.
  if (argc < 2 || argv == nullptr || argv[1] == nullptr) return {};
  const std::string_view first = argv[1];
  // The match is exact and later arguments are not looked at: "--help x" gives help, while
  // "--help=x" or an empty argument is unexpected.
  if (first == "--help") return {program_request::action::help, first};
  if (first == "--version") return {program_request::action::version, first};
  return {program_request::action::unexpected, first};
}

std::string help_text(std::string_view program, std::string_view about) {
  // shared_help starts with a newline, which ends the last line of about; an about with its own
  // final newline would leave a blank line there.
  return concat({"Usage: ", program, " [--help | --version]\n", about, shared_help,
                 "\nExample: echo 20 45 0.1 1 | ", program, "\n"});
}

std::string version_text(std::string_view program) {
  return concat({program, " (", project_name, ") ", version, "\nCopyright (c) ", copyright,
                 "\nMIT License: you may use, copy, change and pass it on freely.\n"
                 "There is NO WARRANTY, to the extent permitted by law.\n"});
}

std::string unexpected_argument_text(std::string_view program, std::string_view argument) {
  return concat({program, ": unexpected argument '", argument, "'\nTry '", program,
                 " --help' for more information.\n"});
}

std::optional<int> answer_command_line(std::string_view program, std::string_view about, int argc,
                                       const char* const* argv) {
  const program_request r = parse_arguments(argc, argv);
  switch (r.what) {
    case program_request::action::run: return std::nullopt;
    case program_request::action::help: return answer(program, help_text(program, about));
    case program_request::action::version: return answer(program, version_text(program));
    case program_request::action::unexpected:
      // This write's result is dropped: the status is 2 whether or not the message got out.
      write_all(STDERR_FILENO, unexpected_argument_text(program, r.argument));
      return status_bad_argument;
  }
  // The four actions have all returned by here; this keeps any other value from running off the
  // end of the function.
  return std::nullopt;
}

}  // namespace trajectory
