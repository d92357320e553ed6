// A program run as a child process: its standard input fed from a text, its standard output into
// a file already open, and its end waited for.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trajectory {

// What a child is run with.
struct child_run {
  std::string program;                   // looked up in PATH, run with no shell
  std::vector<std::string> arguments;    // after the program's own name
  std::string_view input;                // written to its standard input, which is closed after
  int output = -1;                       // its standard output, an open file descriptor
  std::vector<std::string> environment;  // NAME=value: in place of this process's of the same name
  std::optional<std::size_t> memory_limit;  // its address space at most, in bytes (or less, when ours is)
  // While it runs, SIGCHLD has its default action and SIGPIPE is ignored; false for a caller that
  // has its own (a server, which ignores SIGPIPE already).
  bool own_signal_actions = true;
};

// How a child's run ended.
struct child_end {
  enum class way { exited, killed, no_pipe, not_started, not_waited };
  way how = way::exited;
  int number = 0;  // exited: its exit status; killed: the signal; otherwise the errno of what failed

  // Returns true when the child ran and exited with status 0.
  bool succeeded() const { return how == way::exited && number == 0; }
};

// Runs the child and waits for its end. Under a work limit (work_limit.hpp) that passes
// meanwhile, the child is killed and work_stopped thrown.
child_end run_child(const child_run& run);

}  // namespace trajectory
