// Out of memory: one line that says so and status 1, never an abort.
#pragma once

#include <string_view>

namespace trajectory {

// Says "program: out of memory" on standard error, in one write that needs no memory.
void report_out_of_memory(std::string_view program) noexcept;

// From now on a std::bad_alloc that reaches std::terminate (out of a noexcept function, a
// destructor or a thread's body) is said as report_out_of_memory() says it and ends the process
// with status 1, not an abort; std::terminate for anything else is left to the handler it had.
void end_out_of_memory_with_a_line(const char* program) noexcept;

}  // namespace trajectory
