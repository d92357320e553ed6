// The frame of every run: prompt, launch parameters, listing, exit status.
#pragma once

#include <string_view>

#include "command_line.hpp"
#include "launch.hpp"
#include "listing.hpp"
#include "model.hpp"
#include "sinks.hpp"

namespace trajectory {

using stream_listing = listing<stream_sinks>;
static_assert(point_listing<stream_listing> && line_sinks<stream_sinks>);

// Lets writes to a pipe whose reader has gone, or past the file-size limit, fail with an error
// instead of killing the process.
void ignore_write_signals();

// Prints the prompt and returns the launch parameters read from standard input.
launch prompt_and_read();

// Returns the exponent width chosen by the environment (PRINTF_EXPONENT_DIGITS).
int exponent_digits_from_environment();

// Runs one program: answers its command line (about describes the program for --help), then
// model(p, out) lists the points of the flight path. Returns the exit status: 0, 1 when a sink
// failed, 2 for an unexpected argument.
template <flight_model Model>
int run_program(const char* program, std::string_view about, int argc, const char* const* argv,
                const Model& model) {
  if (const auto status = answer_command_line(program, about, argc, argv)) return *status;
  ignore_write_signals();
  const launch p = prompt_and_read();
  stream_listing out(exponent_digits_from_environment(), program);
  model(p, out);
  return out.sinks.finish();
}

}  // namespace trajectory
