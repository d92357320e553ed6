#include "common/signals.hpp"

#include <signal.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <iterator>

namespace trajectory {
namespace {

volatile std::sig_atomic_t held = 0;     // the first stop signal that arrived, or 0
volatile std::sig_atomic_t holding[std::size(stop_signals)];  // stop_signals[i] held, not ignored
volatile std::sig_atomic_t at_once = 0;  // a stop signal ends the process without waiting

void set_action(int signal, void (*handler)(int)) noexcept {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A write under way goes on after the note; the line is finished before the run ends.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

// Ends the process by signal's default action. Unblocked first: inside the handler the signal is
// blocked, and would only be delivered once the handler returned to the wait it interrupted.
[[noreturn]] void end_by(int signal) noexcept {
  set_action(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);  // not reached: the stop signals and SIGPIPE end the process by default
}

// The handler: notes the signal, and lets the next stop signal act at once; while stop_at_once
// holds, acts itself.
void note_stop_signal(int signal) {
  if (at_once) end_by(signal);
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
  if (signal != 0) end_by(signal);
}

void stop_at_once(bool on) noexcept {
  // Set before the look at held: a signal arriving between the two is then acted on by the
  // handler, one arriving before by the look.
  at_once = on;
  if (on) act_on_held_stop_signal();
}

void end_by_default_action(int signal) noexcept { end_by(signal); }

void release_stop_signals() noexcept {
  at_once = 0;
  for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
    if (holding[i]) set_action(stop_signals[i], SIG_DFL);
    holding[i] = 0;
  }
  act_on_held_stop_signal();
}

}  // namespace trajectory
