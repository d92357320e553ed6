#include "signals.hpp"

#include <signal.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <iterator>

namespace trajectory {
namespace {

volatile std::sig_atomic_t held = 0;     // the first stop signal that arrived, or 0
volatile std::sig_atomic_t holding[std::size(stop_signals)];  // stop_signals[i] held, not ignored

void set_action(int signal, void (*handler)(int)) noexcept {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A write under way goes on after the note; the line is finished before the run ends.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// The handler: notes the signal, and lets the next stop signal act at once.
void note_stop_signal(int signal) {
  if (held == 0) held = signal;
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    if (holding[i]) set_action(stop_signals[i], SIG_DFL);
  }
}

}  // namespace

void hold_stop_signals() noexcept {
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    struct sigaction old = {};
    sigaction(stop_signals[i], nullptr, &old);
    // An ignored signal stays ignored: nohup and background jobs rely on it.
    holding[i] = old.sa_handler != SIG_IGN;
    if (holding[i]) set_action(stop_signals[i], note_stop_signal);
  }
}

void act_on_held_stop_signal() noexcept {
  const int signal = held;
  if (signal == 0) return;
  set_action(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);  // not reached: the default action of every stop signal ends the process
}

void release_stop_signals() noexcept {
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    if (holding[i]) set_action(stop_signals[i], SIG_DFL);
    holding[i] = 0;
  }
  act_on_held_stop_signal();
}

}  // namespace trajectory
