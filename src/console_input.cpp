// The console's input: the answers read a line at a time, and the lowering of a request.
#include "console_input.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "interruption.h"

namespace {

// Whether `fd`, whose input has just ended, is a terminal that hung up. Linux ends every
// read of a terminal after its hang-up as at the end of input, and only poll tells the two
// apart; a pipe's end reads as a hang-up there too, so only a character device is asked. The
// input of a day that does not end at its end is never asked, and a pipe or a file costs one
// call. A call that fails leaves its answer zero: no terminal, or no hang-up.
bool hung_up(int fd)
{
    struct stat status {};
    (void)fstat(fd, &status);
    if (!S_ISCHR(status.st_mode))
        return false;
    pollfd terminal{.fd = fd, .events = POLLIN, .revents = 0};
    (void)poll(&terminal, 1, 0);
    return (terminal.revents & POLLHUP) != 0;
}

// Ends the input after the read that failed with `error`, or gave 0, or whose wait a signal
// ended (`error` 0). A terminal that hung up has failed: a read of it then gives 0 or fails
// with EIO, and SIGHUP comes with it. A signal ends the input as its end does, but the
// answer it cut short is no answer.
void end_input(console& io, int error)
{
    const int signal = interruption();
    if ((error == 0 || error == EIO) && hung_up(io.in_fd))
        io.in_error = TERMINAL_HUNG_UP;
    else
        io.in_error = error != 0 ? error : signal != 0 ? INTERRUPTED : 0;
    io.in_fd = -1;
}

// Reads the next block of answers once what is held is written; false once the input has
// ended or failed, a signal interrupted the day, or the output has failed. Each read waits
// first where a signal ends the wait, so that a signal that came at any moment ends the day
// at its next read, never after one more answer.
bool read_block(console& io)
{
    (void)flush(io.out);
    while (io.in_fd >= 0 && !io.out.failed) {
        // A signal taken while the output waited ends the input before any wait for it.
        const readiness ready =
            interruption() != 0 ? readiness::interrupted : wait_until_ready(io.in_fd, POLLIN);
        if (ready != readiness::ready) {
            end_input(io, ready == readiness::failed ? errno : 0);
            break;
        }
        const ssize_t got = io.read(io.in_fd, io.in_block.data(), io.in_block.size());
        if (got > 0) {
            io.unused = {io.in_block.data(), static_cast<std::size_t>(got)};
            return true;
        }
        // Interrupted by no signal, or found empty after all (another reader took it): the
        // read waits again.
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            end_input(io, got == 0 ? 0 : errno);
    }
    return false;
}

// The line at the start of the block already read, when its newline is there and it fits in
// `buffer`, as nearly every answer does: taken in one pass. The newline is looked for within
// buffer.size() bytes alone, so a longer line is not scanned twice. False, with nothing taken,
// when the line is not all there or is too long, or a signal came (read_line ends there).
bool take_whole_line(console& io, std::span<char> buffer, int& length)
{
    if (io.unused.empty() || io.out.failed || signal_came())
        return false;
    const char* const from = io.unused.data();
    const auto* const newline = static_cast<const char*>(
        std::memchr(from, '\n', std::min(io.unused.size(), buffer.size())));
    if (newline == nullptr)
        return false;
    const auto size = static_cast<std::size_t>(newline - from);
    std::memcpy(buffer.data(), from, size);
    buffer[size] = '\0';
    io.ended_in_cr = size > 0 && from[size - 1] == '\r';
    io.unused.remove_prefix(size + 1);
    length = static_cast<int>(size);
    return true;
}

// getstr's loop, for any line: what the block holds of it, then what each read brings, to its
// newline. Out of line, so that the common case pays for none of the registers it needs.
[[gnu::noinline]] int read_line(console& io, std::span<char> buffer)
{
    // A signal ends the answers as the end of input does, those read ahead among them: they
    // are given back with the rest.
    if (interruption() != 0) {
        io.in_error = io.in_error != 0 ? io.in_error : INTERRUPTED;
        buffer[0] = '\0';
        return END_OF_INPUT;
    }
    std::size_t stored = 0;
    bool started = false;
    bool ended = false;
    char last = '\0';  // the line's last byte before its newline, kept or cut
    while (!ended && !io.out.failed && (!io.unused.empty() || read_block(io))) {
        const char* from = io.unused.data();
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', io.unused.size()));
        ended = newline != nullptr;
        const std::size_t length =
            ended ? static_cast<std::size_t>(newline - from) : io.unused.size();
        const std::size_t kept = std::min(length, buffer.size() - 1 - stored);
        std::memcpy(buffer.data() + stored, io.unused.data(), kept);
        stored += kept;
        last = length > 0 ? from[length - 1] : last;
        io.unused.remove_prefix(ended ? length + 1 : length);
        started = true;
    }
    buffer[stored] = '\0';
    io.ended_in_cr = last == '\r';
    // A last line without its newline counts; one that a failure cut short is no answer.
    const bool cut = io.in_error != 0 || io.out.failed;
    return ended || (started && !cut) ? static_cast<int>(stored) : END_OF_INPUT;
}

}  // namespace

void start_console(console& io, int in_fd, int out_fd, read_function* read, write_function* write)
{
    io.in_fd = in_fd;
    io.read = read;
    io.unused = {};
    io.in_error = 0;
    io.ended_in_cr = false;
    start_output(io.out, out_fd, write);
}

int getstr(console& io, std::span<char> buffer)
{
    int length = 0;
    return take_whole_line(io, buffer, length) ? length : read_line(io, buffer);
}

int give_back_input(console& io)
{
    const auto unused = static_cast<off_t>(io.unused.size());
    if (unused > 0 && lseek(io.in_fd, -unused, SEEK_CUR) < 0 && errno != ESPIPE)
        return errno;
    return 0;
}

void strnlower(std::span<char> text)
{
    // Only A to Z change, as tolower changes them in the C locale the program runs in.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}
