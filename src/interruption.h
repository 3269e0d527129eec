// The day's interruptions: Ctrl-C, SIGTERM and a hang-up, recorded when they come and taken
// where the day waits, so that the day ends with its report.
#ifndef MARKETDAY_INTERRUPTION_H
#define MARKETDAY_INTERRUPTION_H

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

/// Catches SIGINT, SIGTERM and SIGHUP, but one that was ignored when the program started, with
/// a handler that only records it; until then (and if that cannot be set up) they keep their
/// dispositions. Once a process.
void catch_interruptions();

namespace detail {
// The first signal the handler recorded; 0: none yet.
extern volatile std::sig_atomic_t recorded_signal;
}  // namespace detail

/// Whether a signal has come, taken or not: one load, for the reads that need no call.
[[nodiscard]] inline bool signal_came()
{
    return detail::recorded_signal != 0;
}

/// The signal that interrupted the day (SIGINT, SIGTERM or SIGHUP), or 0 while none has come.
/// The first call that finds one recorded takes it: its disposition and the others' are as
/// they were at start again, so that a second signal ends the process at once.
[[nodiscard]] int interruption();

/// What a wait for a descriptor came to.
enum class readiness : std::uint8_t {
    ready,        ///< the descriptor is ready, or in a state that a call on it will tell
    interrupted,  ///< a signal came first, or had come before (interruption() says which)
    failed,       ///< poll failed; errno says why
};

/// Waits until `fd` is ready for `events` (POLLIN, POLLOUT), or a signal is caught before or
/// while it waits. Once one has been taken, only for `fd`.
[[nodiscard]] readiness wait_until_ready(int fd, short events);

/// Opens `name` for reading with `flags`, never waiting: a FIFO that no one writes opens at
/// once, and its first read_when_ready waits for its writer.
[[nodiscard]] int open_without_waiting(const char* name, int flags);

/// read(2) for a descriptor that open_without_waiting gave, waiting (as wait_until_ready)
/// whenever it has nothing yet. Once a signal is taken it fails with ECANCELED.
ssize_t read_when_ready(int fd, void* into, std::size_t size);

/// Ends the process by the SIGINT or SIGTERM that interrupted the day, once its report is
/// written; returns otherwise (no signal, or SIGHUP, which ends the day with status 1).
void end_by_interruption();

#endif
