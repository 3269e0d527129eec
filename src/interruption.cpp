// The day's interruptions: Ctrl-C, SIGTERM and a hang-up, recorded when they come and taken
// where the day waits, so that the day ends with its report.
#include "interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace {

// The signals that end the day with its report. SIGQUIT is not among them: it stays the way
// to end the process at once.
constexpr std::array<int, 3> INTERRUPTIONS{SIGINT, SIGTERM, SIGHUP};

// The self-pipe, both ends non-blocking: the handler writes a byte to its write end, so that
// a wait that starts just after the signal came finds the read end readable and returns at
// once. The signals are never blocked, and the wait needs no mask to close that gap.
int pipe_read_end = -1;
int pipe_write_end = -1;

std::array<bool, INTERRUPTIONS.size()> handled{};  // the handler is set for that signal
int taken = 0;                                     // the signal interruption() took; 0: none
int unread_fd = -1;  // the descriptor open_without_waiting gave, until its first read

extern "C" void record_interruption(int signal)
{
    const int saved = errno;
    if (detail::recorded_signal == 0)
        detail::recorded_signal = signal;
    const char byte = 0;
    // A pipe too full to take it is readable already.
    (void)!write(pipe_write_end, &byte, 1);
    errno = saved;
}

// Sets the handler for `signal`, unless the signal was ignored at start (nohup, a shell's
// background job): true when it is set.
bool handle(int signal)
{
    struct sigaction action {};
    action.sa_handler = record_interruption;
    // No SA_RESTART: a call that would wait in spite of the self-pipe (a blocking write that
    // began just before the signal) is cut short by it instead of going on.
    sigemptyset(&action.sa_mask);
    for (const int other : INTERRUPTIONS)
        sigaddset(&action.sa_mask, other);
    struct sigaction before {};
    // sigaction fails only for a signal it does not know (or under injected faults).
    if (sigaction(signal, &action, &before) != 0)  // GCOVR_EXCL_BR_LINE
        return false;                              // GCOVR_EXCL_LINE
    if (before.sa_handler == SIG_IGN) {
        (void)sigaction(signal, &before, nullptr);
        return false;
    }
    return true;
}

// Gives each signal handled its default disposition again.
void restore_dispositions()
{
    for (std::size_t i = 0; i < INTERRUPTIONS.size(); ++i) {
        if (handled[i])
            (void)std::signal(INTERRUPTIONS[i], SIG_DFL);
        handled[i] = false;
    }
}

// Whether `fd`, whose first read gave 0, is a FIFO that no writer has opened yet: such a FIFO
// polls as neither readable nor hung up (Linux reports a hang-up only once a writer has come
// and gone), where a file's end or a FIFO's last writer gone does.
bool awaits_writer(int fd)
{
    pollfd now{.fd = fd, .events = POLLIN, .revents = 0};
    if (poll(&now, 1, 0) != 0)
        return false;
    struct stat status {};
    (void)fstat(fd, &status);  // a failure leaves the status zero: no FIFO
    return S_ISFIFO(status.st_mode);
}

// Moves `fd` past the standard descriptors, which it took because one of them was closed: it
// must not pass for standard input, output or error. -1 when it cannot be moved.
int past_standard(int fd)
{
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

}  // namespace

volatile std::sig_atomic_t detail::recorded_signal = 0;

void catch_interruptions()
{
    // Once a process is enough: a fuzz target plays many days.
    std::array<int, 2> ends{};
    if (pipe_read_end >= 0 || pipe2(ends.data(), O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    const int read_end = past_standard(ends[0]);
    const int write_end = past_standard(ends[1]);
    // Without both ends no handler is set: what moved stays open, unused.
    if (read_end < 0 || write_end < 0)
        return;
    pipe_read_end = read_end;
    pipe_write_end = write_end;
    for (std::size_t i = 0; i < INTERRUPTIONS.size(); ++i)
        handled[i] = handle(INTERRUPTIONS[i]);
}

int interruption()
{
    if (taken == 0 && detail::recorded_signal != 0) {
        taken = detail::recorded_signal;
        restore_dispositions();
    }
    return taken;
}

readiness wait_until_ready(int fd, short events)
{
    for (;;) {
        // Until a signal is taken the wait watches the self-pipe too; after, `fd` alone: the
        // pipe stays readable, and a second signal ends the process.
        const bool watching = pipe_read_end >= 0 && taken == 0;
        std::array<pollfd, 2> ready{{{.fd = fd, .events = events, .revents = 0},
                                     {.fd = pipe_read_end, .events = POLLIN, .revents = 0}}};
        const int polled = poll(ready.data(), watching ? 2 : 1, -1);
        if (polled < 0 && errno != EINTR)
            return readiness::failed;
        if (watching && (polled < 0 ? detail::recorded_signal != 0 : ready[1].revents != 0)) {
            (void)interruption();
            return readiness::interrupted;
        }
        if (polled >= 0)
            return readiness::ready;
    }
}

int open_without_waiting(const char* name, int flags)
{
    // Non-blocking, the open waits for nothing (a FIFO's writer, a modem's carrier), and so no
    // signal cuts it short.
    unread_fd = ::open(name, O_RDONLY | O_NONBLOCK | flags);
    return unread_fd;
}

ssize_t read_when_ready(int fd, void* into, std::size_t size)
{
    bool first = fd == unread_fd;
    unread_fd = -1;
    for (;; first = false) {
        if (interruption() != 0) {
            errno = ECANCELED;
            return -1;
        }
        const ssize_t got = ::read(fd, into, size);
        if (got < 0 && errno == EINTR)
            continue;
        const bool waits = got == 0 ? first && awaits_writer(fd) : got < 0 && errno == EAGAIN;
        if (!waits)
            return got;
        if (wait_until_ready(fd, POLLIN) == readiness::failed)
            return -1;
    }
}

void end_by_interruption()
{
    const int signal = interruption();
    if (signal == SIGINT || signal == SIGTERM)
        (void)std::raise(signal);
}
