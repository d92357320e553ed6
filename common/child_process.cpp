#include "common/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "common/sinks.hpp"
#include "common/work_limit.hpp"

extern char** environ;

namespace trajectory {
namespace {

// Sets the action of signal while it lives and restores the one before.
class signal_action_for_now {
 public:
  signal_action_for_now(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigaction(signal_, &action, &before_);
  }
  signal_action_for_now(const signal_action_for_now&) = delete;
  signal_action_for_now& operator=(const signal_action_for_now&) = delete;
  ~signal_action_for_now() { ::sigaction(signal_, &before_, nullptr); }

 private:
  int signal_;
  struct sigaction before_ {};
};

// Returns the two ends of a pipe, each above standard error, or false with errno set.
bool make_pipe(int (&ends)[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int& end : ends) end = above_standard_streams(end);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  const int failed = errno;
  for (const int end : ends) {
    if (end >= 0) ::close(end);
  }
  errno = failed;
  return false;
}

// Returns the name of a NAME=value entry, with its '='.
std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=') + 1); }

// Returns the child's environment: the run's entries, then this process's other ones.
std::vector<std::string> environment_of(const child_run& run) {
  std::vector<std::string> entries = run.environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view name = entry_name(*e);
    const bool replaced =
        std::ranges::any_of(run.environment, [&](const std::string& given) { return entry_name(given) == name; });
    if (!replaced) entries.emplace_back(*e);
  }
  return entries;
}

// Lowers the child's address space to limit. It has not been sent its input yet, so a child that
// reads that first works under the limit.
void limit_memory(pid_t child, std::optional<std::size_t> limit) {
  if (!limit) return;
  struct rlimit space {};
  if (::prlimit(child, RLIMIT_AS, nullptr, &space) != 0) return;
  space.rlim_cur = std::min(space.rlim_cur, static_cast<rlim_t>(*limit));
  space.rlim_max = std::min(space.rlim_max, static_cast<rlim_t>(*limit));
  ::prlimit(child, RLIMIT_AS, &space, nullptr);
}

// Waits for the child's end; under a work limit, a little at a time, killing it once the limit
// passes.
child_end wait_for(pid_t child) {
  int status = 0;
  pid_t waited = -1;
  if (current_work_limit() != nullptr) {
    while ((waited = ::waitpid(child, &status, WNOHANG)) == 0) {
      if (work_limit_passed()) {
        ::kill(child, SIGKILL);
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        throw work_stopped{};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  while (waited < 0 && (waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0) return {child_end::way::not_waited, errno};
  if (WIFSIGNALED(status)) return {child_end::way::killed, WTERMSIG(status)};
  return {child_end::way::exited, WEXITSTATUS(status)};
}

}  // namespace

child_end run_child(const child_run& run) {
  int pipe_ends[2];
  if (!make_pipe(pipe_ends)) return {child_end::way::no_pipe, errno};
  // The child's end is ours to wait for, even where the parent has SIGCHLD ignored (children
  // would then vanish unwaited, their status lost).
  std::optional<signal_action_for_now> child_ends;
  if (run.own_signal_actions) child_ends.emplace(SIGCHLD, SIG_DFL);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, run.output, STDOUT_FILENO);
  std::vector<std::string> words{run.program};
  words.insert(words.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> entries = environment_of(run);
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawnp(&child, words.front().c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_ends[0]);
  if (spawned != 0) {
    ::close(pipe_ends[1]);
    return {child_end::way::not_started, spawned};
  }
  limit_memory(child, run.memory_limit);
  {
    // The child may stop reading early; its status says why, not a signal here.
    std::optional<signal_action_for_now> pipe_ends_early;
    if (run.own_signal_actions) pipe_ends_early.emplace(SIGPIPE, SIG_IGN);
    write_all(pipe_ends[1], run.input);
    ::close(pipe_ends[1]);
  }
  return wait_for(child);
}

}  // namespace trajectory
