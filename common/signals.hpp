// Stop signals that wait for the end of a line.
#pragma once

#include <csignal>

namespace trajectory {

// The signals that ask a program to stop: Ctrl-C, kill's default, and a closed terminal.
inline constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// From now on SIGINT, SIGTERM and SIGHUP, unless the process ignores them, are only noted when
// they arrive, so that the line being written can reach both sinks whole; a second one ends the
// process at once, so that a line that cannot be written does not hold the run forever.
void hold_stop_signals() noexcept;

// Ends the process by the stop signal noted since hold_stop_signals(), the way that signal's
// default action would have; returns at once when none has arrived.
void act_on_held_stop_signal() noexcept;

// From a call with on true to one with false, a stop signal held since hold_stop_signals() or
// arriving ends the process at once, as its default action would: for a wait on Res.txt before
// any line has reached it (a fifo without a reader, another run's lock), where stopping cuts no
// line, and a noted signal would go unheard for as long as the wait lasts.
void stop_at_once(bool on) noexcept;

// Ends the process by signal's default action, as though it had arrived now and not been caught.
[[noreturn]] void end_by_default_action(int signal) noexcept;

// Gives the stop signals held since hold_stop_signals() their default action back, then acts on
// one that has arrived: once the last line is out, a stop signal ends the process at once rather
// than being noted by nobody.
void release_stop_signals() noexcept;

}  // namespace trajectory
