// The words after a subcommand of trajectory, sorted into options and launch numbers before CLI11
// sees them: CLI11 takes every word that begins with '-' for an option, so a number such as -.5 or
// a bad one such as -inf would never reach the number's own check, and its messages would blame
// the wrong word.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trajectory {

// An option of a subcommand.
struct known_option {
  std::vector<std::string> names;  // as typed: "-o", "--output"
  bool takes_value = false;
  std::string value_name;  // what its value is, for a message ("file name"); empty when a number
};

// An option as given.
struct given_option {
  std::string name;                  // as typed, without a value
  std::optional<std::string> value;  // for an option that takes one
};

// The options of the other subcommands, so that one given to the wrong subcommand is told apart
// from a mistyped one.
struct other_options {
  std::string command;             // the subcommand given: "plot"
  std::vector<std::string> names;  // as typed: "--format"
};

// A subcommand's words, sorted.
struct sorted_words {
  std::vector<given_option> options;
  std::vector<std::string> numbers;  // the launch numbers, as typed
  std::string error;                 // why the words are no command ("unknown option '--form'"); or empty
};

// Sorts the words after a subcommand that takes the options and the numbers named (SPEED, ANGLE…).
// An option's value is the word after it, or after its '=' (--model=exact) or its short name
// (-ofile.png), whatever it looks like. After "--" every word is a number. A word that begins with
// "--" and a letter must be a known option; any other word that is not a known option is a
// number: -1, -.5 and -inf reach the number's own check. Only when there are more such words than
// numbers is one that begins with '-' and a letter taken for a mistyped option, and an unknown
// option is offered the option of this subcommand it likely meant. Fewer numbers than the first
// required of those named is an error that names the first one missing by its place, shows the
// numbers in order and the ones given, and the option that took a number-like word as its value
// where it would be one of them. An unknown option that another subcommand takes is said to be
// not for this one.
sorted_words sort_words(std::span<const std::string> words, std::span<const known_option> options,
                        std::span<const std::string> numbers, const other_options& elsewhere = {},
                        std::size_t required = std::numeric_limits<std::size_t>::max());

}  // namespace trajectory
