// The subcommands of trajectory as a table: each one's name and help, the options it adds and the
// answer it gives.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "cli/settings.hpp"

namespace trajectory {

struct subcommand {
  std::string name;  // as typed: "summary"
  std::string help;  // its line in trajectory --help
  // Adds its options and launch numbers to its CLI::App, each stored in the settings.
  std::function<void(CLI::App&, settings&)> add_options;
  // Answers the question once parsed, saying on standard error what went wrong; returns the exit
  // status.
  std::function<int(const settings&)> run;
  // Its work is shared by every process of the settings' team; a subcommand that does not share
  // runs on the writing process alone.
  bool shared = false;
};

// Returns the subcommands whose answers go to standard output, in the order of the help: summary,
// sweep, spread, best, plot, accuracy, aim and objects.
std::vector<subcommand> answering_subcommands();

// Notes in s.given every option given to s.command, the subcommand parsed.
void note_given_options(settings& s);

// Returns true when all that went to standard output reached it; says why not on standard error, the
// first time only.
bool flushed();

}  // namespace trajectory
