// The frame of every run: prompt, launch parameters, listing, exit status.
#pragma once

#include <new>
#include <string_view>

#include "common/command_line.hpp"
#include "common/launch.hpp"
#include "common/listing.hpp"
#include "common/model.hpp"
#include "common/out_of_memory.hpp"
#include "common/signals.hpp"
#include "common/sinks.hpp"

namespace trajectory {

using stream_listing = listing<stream_sinks>;
static_assert(point_listing<stream_listing> && line_sinks<stream_sinks>);

// Lets writes to a pipe whose reader has gone, or past the file-size limit, fail with an error
// instead of killing the process. The first call notes whether SIGPIPE had its default action.
void ignore_write_signals();

// Ends the process by SIGPIPE, as a write to a pipe without a reader would have, when SIGPIPE had
// its default action before ignore_write_signals(); returns at once when it was ignored, as the
// caller then wants the failure reported.
void end_as_broken_pipe_would() noexcept;

// The launch parameters read from standard input, or why they could not be.
struct read_launch {
  launch params;
  int failed = 0;  // the errno of a read that failed, or 0
};

// Prints the prompt and returns the launch parameters read from standard input. A non-blocking
// standard input with nothing to read yet is waited for.
read_launch prompt_and_read();

// Says on standard error that standard input could not be read (failed is the errno) and
// returns the exit status for it.
int report_unreadable_input(const char* program, int failed);

// Returns the exponent width chosen by the environment (PRINTF_EXPONENT_DIGITS).
int exponent_digits_from_environment();

// Runs one program: answers its command line (about describes the program for --help), then
// model(p, out) lists the points of the flight path. Returns the exit status: 0, 1 when a sink
// failed, standard input could not be read or memory ran out, 2 for an unexpected argument.
template <flight_model Model>
int run_program(const char* program, std::string_view about, int argc, const char* const* argv,
                const Model& model) {
  end_out_of_memory_with_a_line(program);
  try {
    if (const auto status = answer_command_line(program, about, argc, argv)) return *status;
    ignore_write_signals();
    const read_launch input = prompt_and_read();
    // Parameters cut short by a failed read are no run's: Res.txt is left as it is.
    if (input.failed != 0) return report_unreadable_input(program, input.failed);
    stream_listing out(exponent_digits_from_environment(), program);
    model(input.params, out);
    return out.sinks.finish();
  } catch (const std::bad_alloc&) {
    // The lines listed so far went out whole; a stop signal noted meanwhile still acts.
    report_out_of_memory(program);
    release_stop_signals();
    return 1;
  }
}

}  // namespace trajectory
