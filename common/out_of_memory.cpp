/*
 * Keeps the program name and the earlier terminate handler in two static pointers, so that the
 * handler installed here can report an uncaught std::bad_alloc from a stack buffer alone.
 */
#include "common/out_of_memory.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "common/sinks.hpp"

namespace trajectory {
namespace {

const char* program_out_of_memory = "";  // the program end_out_of_memory_with_a_line() names
std::terminate_handler terminate_before = nullptr;

[[noreturn]] void end_on_terminate() {
  try {
    // Rethrown to learn its type; with no current exception a bare throw would call std::terminate
    // again.
    if (std::current_exception()) throw;
  } catch (const std::bad_alloc&) {
    report_out_of_memory(program_out_of_memory);
    std::_Exit(1);  // no destructors or exit handlers: they would need memory, or wait for threads
  } catch (...) {
  }
  if (terminate_before != nullptr) terminate_before();
  std::abort();
}

}  // namespace

void report_out_of_memory(std::string_view program) noexcept {
  constexpr std::string_view what = ": out of memory\n";
  char line[256];
  // A long name is cut to 256 - 16 = 240 bytes, so the message always fits whole.
  const std::size_t name = std::min(program.size(), sizeof line - what.size());
  std::memcpy(line, program.data(), name);
  std::memcpy(line + name, what.data(), what.size());
  write_all(STDERR_FILENO, {line, name + what.size()});
}

void end_out_of_memory_with_a_line(const char* program) noexcept {
  // Only the pointer is kept, so the text must live until the process ends.
  program_out_of_memory = program;
  const std::terminate_handler before = std::set_terminate(end_on_terminate);
  // On a second call before is end_on_terminate itself; storing it would make the handler call
  // itself endlessly.
  if (before != end_on_terminate) terminate_before = before;
}

}  // namespace trajectory
