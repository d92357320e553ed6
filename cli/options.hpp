// The options the subcommands share, and the checks of their values.
#pragma once

#include <CLI/CLI.hpp>
#include <initializer_list>
#include <string>
#include <vector>

#include "cli/settings.hpp"

namespace trajectory {

// Returns a check that takes one of the names and refuses anything else, quoting it (CLI::IsMember
// would echo a bad value as typed, control characters and all), and the name it likely meant;
// described as {a,b,c}.
CLI::Validator one_of(std::vector<std::string> names);

// Returns what --model takes: each model of the table by its name, then "all".
std::vector<std::string> model_choices();

// Returns the help of --model, its models named from the table.
std::string model_help();

// Adds to the help of each option and launch number that takes a unit the units it takes; once.
void add_unit_help(CLI::App& command);

// Adds --units, si or us, with the help that says what it changes there.
void add_units_option(CLI::App& command, settings& s, const std::string& help);

// Adds the options every subcommand takes and the launch numbers named in the usage line (SPEED,
// ANGLE, STEP, DISTANCE, MASS), in that order; --format and --columns only with_format.
void add_common_options(CLI::App& command, settings& s, std::initializer_list<const char*> numbers,
                        bool with_format = true);

}  // namespace trajectory
