// The command line of the listing programs: --help, --version, and no other argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trajectory {

// What the arguments after a listing program's name ask for.
struct program_request {
  enum class action { run, help, version, unexpected };
  action what = action::run;
  std::string_view argument;  // the unexpected argument
};

// The first argument decides, as if each were acted on when read: --help, --version, or anything
// else, which is unexpected. With no argument the program runs.
program_request parse_arguments(int argc, const char* const* argv);

// The --help text: usage, the program's own description (about), then what all the listing
// programs share: the input, the output, the options, the exit statuses.
std::string help_text(std::string_view program, std::string_view about);

// The --version text: program, project and version, copyright and licence.
std::string version_text(std::string_view program);

// The two lines on standard error for an argument the program does not take.
std::string unexpected_argument_text(std::string_view program, std::string_view argument);

// Answers --help and --version on standard output, and an unexpected argument on standard error,
// and returns the exit status; returns nothing when the program is to run. Standard input is
// never read here.
std::optional<int> answer_command_line(std::string_view program, std::string_view about, int argc,
                                       const char* const* argv);

}  // namespace trajectory
