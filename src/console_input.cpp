#include "console_input.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// Whether a read of `fd` now would have to wait for the user. A file, a pipe with answers in
// it, or the end of input answer at once; a terminal or a pipe with nothing yet does not.
bool read_would_wait(int fd)
{
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    // When poll itself fails, flushing once too often is the safe mistake.
    return poll(&ready, 1, 0) != 1;
}

// Writes what is held. Text that cannot be written is dropped, and the failure remembered for
// the end of the day; the dialogue goes on.
void write_held(console& io)
{
    std::size_t written = 0;
    while (written < io.out_held && !io.out_failed) {
        const ssize_t done =
            io.write(io.out_fd, io.out_block.data() + written, io.out_held - written);
        if (done > 0)
            written += static_cast<std::size_t>(done);
        else if (done == 0 || errno != EINTR)
            io.out_failed = true;
    }
    io.out_held = 0;
}

// Makes sure `io` has unread input, reading the next block when it has none; false at the end
// of input. The text held is written first when the read would wait, and only then.
bool fill(console& io)
{
    if (io.in_next < io.in_end)
        return true;
    if (io.in_ended)
        return false;
    if (read_would_wait(io.in_fd))
        write_held(io);
    ssize_t got = 0;
    do {
        got = io.read(io.in_fd, io.in_block.data(), io.in_block.size());
    } while (got < 0 && errno == EINTR);
    // A read that fails ends the input as its end does.
    if (got <= 0) {
        io.in_ended = true;
        return false;
    }
    io.in_next = 0;
    io.in_end = static_cast<std::size_t>(got);
    return true;
}

}  // namespace

void start_console(console& io, int in_fd, int out_fd, read_function* read, write_function* write)
{
    io.in_fd = in_fd;
    io.out_fd = out_fd;
    io.read = read;
    io.write = write;
    io.in_next = 0;
    io.in_end = 0;
    io.in_ended = false;
    io.out_held = 0;
    io.out_failed = false;
}

int getstr(console& io, std::span<char> buffer)
{
    if (buffer.empty())
        return 0;
    if (!fill(io)) {
        buffer[0] = '\0';
        return END_OF_INPUT;
    }
    const std::size_t limit = buffer.size() - 1;
    std::size_t stored = 0;
    // A last line without its newline still counts: only a read that finds nothing is the end.
    for (bool line_ended = false; !line_ended && fill(io);) {
        const char* from = io.in_block.data() + io.in_next;
        const std::size_t unread = io.in_end - io.in_next;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', unread));
        line_ended = newline != nullptr;
        const auto length = line_ended ? static_cast<std::size_t>(newline - from) : unread;
        const std::size_t kept = std::min(length, limit - stored);
        std::memcpy(buffer.data() + stored, from, kept);
        stored += kept;
        io.in_next += line_ended ? length + 1 : length;
    }
    buffer[stored] = '\0';
    return static_cast<int>(stored);
}

void strnlower(std::span<char> text)
{
    // The program never sets a locale, so tolower changes only A to Z.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

std::size_t put(console& io, std::string_view text)
{
    const std::size_t length = text.size();
    while (text.size() > io.out_block.size() - io.out_held) {
        const std::size_t room = io.out_block.size() - io.out_held;
        std::memcpy(io.out_block.data() + io.out_held, text.data(), room);
        io.out_held += room;
        text.remove_prefix(room);
        write_held(io);
    }
    std::memcpy(io.out_block.data() + io.out_held, text.data(), text.size());
    io.out_held += text.size();
    return length;
}

std::size_t put(console& io, std::int32_t number)
{
    std::array<char, 11> digits{};  // "-2147483648"
    auto* const end = std::to_chars(digits.begin(), digits.end(), number).ptr;
    return put(io, std::string_view(digits.begin(), end));
}

bool flush(console& io)
{
    write_held(io);
    return !io.out_failed;
}
