#include "common/run.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/launch_reader.hpp"
#include "common/signals.hpp"
#include "common/writer.hpp"

namespace trajectory {
namespace {

bool write_signals_ignored = false;  // ignore_write_signals() has been called
bool pipe_signal_was_default = false;  // SIGPIPE had its default action before

}  // namespace

void ignore_write_signals() {
  if (!write_signals_ignored) {
    struct sigaction before = {};
    pipe_signal_was_default = ::sigaction(SIGPIPE, nullptr, &before) == 0 && before.sa_handler == SIG_DFL;
    write_signals_ignored = true;
  }
  // A failed write must not kill the run, whatever failed: a reader of standard error that has
  // gone (SIGPIPE) or a file grown to the file-size limit (SIGXFSZ). The other sink still gets
  // the listing, and the failure is reported like any other.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void end_as_broken_pipe_would() noexcept {
  if (pipe_signal_was_default) end_by_default_action(SIGPIPE);
}

read_launch prompt_and_read() {
  // Nobody may be there to see the prompt; the run itself does not need it.
  write_all(STDOUT_FILENO, "Enter speed and angle and step of time and weight\n");

  // Read piece by piece rather than to the end: a person types the numbers and waits.
  launch_reader reader;
  char chunk[65536];
  while (!reader.done()) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const int failed = wait_until_ready(STDIN_FILENO, POLLIN)) return {reader.result(), failed};
        continue;
      }
      return {reader.result(), errno};
    }
    reader.feed(chunk, chunk + got, got == 0);
  }
  return {reader.result(), 0};
}

int report_unreadable_input(const char* program, int failed) {
  const std::string message =
      std::string(program) + ": cannot read standard input: " + std::strerror(failed) + "\n";
  write_all(STDERR_FILENO, message);
  return 1;
}

int exponent_digits_from_environment() {
  // Read once: nothing in a run changes the environment.
  return exponent_digits(std::getenv("PRINTF_EXPONENT_DIGITS"));
}

}  // namespace trajectory
