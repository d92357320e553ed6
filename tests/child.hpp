// Children that run a built program: started as a shell starts one, stopped only by their number.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <csignal>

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
