// Children that run a built program: started as a shell starts one, stopped only by their number.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

// Lets this test wait for its children: a test runner that ignores SIGCHLD would have them reaped
// unseen, and waitpid would answer for none of them.
inline void keep_children_waitable() { std::signal(SIGCHLD, SIG_DFL); }

// In a forked child before exec: the stop signals as a shell starts a program in the foreground,
// handled by default and not blocked, whatever the test inherited from its runner.
inline void stop_signals_as_in_a_shell() {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&stops, signal);
    std::signal(signal, SIG_DFL);
  }
  sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

// Sends signal to the child pid. A child that could not be started has no number, and -1 or 0
// would send the signal to every process the test may signal, or to its whole group.
inline void signal_child(pid_t pid, int signal) {
  if (pid > 0) {
    kill(pid, signal);
  } else {
    ADD_FAILURE() << "no child to signal: it could not be started";
  }
}

// Runs program with the words (argv[0] first) and the environment entries in the folder work, as
// a shell would: standard input from /dev/null, standard output and error into the files out and
// err; prepare runs in the child last before the program starts. Returns the status waitpid gives.
inline int run_to_files(const std::string& program, std::vector<std::string> words, std::vector<std::string> env,
                        const std::string& work, const std::string& out, const std::string& err,
                        const std::function<void()>& prepare = {}) {
  const auto pointers = [](std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
  };
  std::vector<char*> argv = pointers(words), envp = pointers(env);
  keep_children_waitable();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(work.c_str()) != 0) _exit(127);
    stop_signals_as_in_a_shell();
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    if (prepare) prepare();
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}
