#include "console_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace {

// Linux gives EAGAIN and EWOULDBLOCK one value.
static_assert(EAGAIN == EWOULDBLOCK);

// Waits until `fd` is ready for `events`: a descriptor left non-blocking answers EAGAIN at
// once where a blocking one would have waited. poll on one descriptor without a timeout can
// only be interrupted by a signal; either way the caller tries its call again.
void wait_until_ready(int fd, short events)
{
    pollfd ready{.fd = fd, .events = events, .revents = 0};
    poll(&ready, 1, -1);
}

// Writes what is held. Text that cannot be written is dropped, and the failure remembered for
// the end of the day; the dialogue goes on.
void write_held(output_end& out)
{
    std::size_t written = 0;
    while (written < out.held && !out.failed) {
        const ssize_t done = out.write(out.fd, out.block.data() + written, out.held - written);
        if (done > 0)
            written += static_cast<std::size_t>(done);
        else if (done < 0 && errno == EAGAIN)
            wait_until_ready(out.fd, POLLOUT);
        else if (done == 0 || errno != EINTR)
            out.failed = true;
    }
    out.held = 0;
}

// Whether `out` reaches a terminal; asked once, when it first matters, so that a day whose
// standard error says nothing spends no system call on it.
bool on_terminal(output_end& out)
{
    if (out.screen == output_screen::unknown)
        out.screen = isatty(out.fd) == 1 ? output_screen::terminal : output_screen::other;
    return out.screen == output_screen::terminal;
}

// Reads the next block of answers; false at the end of input or when the read fails, which
// is then remembered in in_error.
bool read_block(console& io)
{
    for (;;) {
        const ssize_t got = io.read(io.in_fd, io.in_block.data(), io.in_block.size());
        if (got > 0) {
            io.in_next = 0;
            io.in_end = static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0)
            return false;
        if (errno != EINTR && errno != EAGAIN) {
            io.in_error = errno;
            return false;
        }
        if (errno == EAGAIN)
            wait_until_ready(io.in_fd, POLLIN);
    }
}

constexpr bool is_c0_control(unsigned char c)
{
    return (c < 0x20 && c != '\t') || c == 0x7f;
}

// Whether `text` starts with a C1 control (U+0080 to U+009F) written in UTF-8.
bool starts_with_c1_control(std::string_view text)
{
    return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xc2 &&
           static_cast<unsigned char>(text[1]) >= 0x80 &&
           static_cast<unsigned char>(text[1]) <= 0x9f;
}

// How many bytes at the start of `text` a terminal shows as they are.
std::size_t visible_prefix(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && !is_c0_control(static_cast<unsigned char>(text[i])) &&
           !starts_with_c1_control(text.substr(i)))
        ++i;
    return i;
}

// Adds the control that starts `text`, made visible, and drops it from `text`.
std::size_t put_control(output_end& out, std::string_view& text)
{
    constexpr std::string_view hex_digits = "0123456789abcdef";
    const auto c = static_cast<unsigned char>(text[0]);
    if (is_c0_control(c)) {
        text.remove_prefix(1);
        const std::array<char, 2> caret{'^', c == 0x7f ? '?' : static_cast<char>(c + '@')};
        return detail::hold(out, std::string_view(caret.data(), caret.size()));
    }
    const auto code = static_cast<unsigned char>(text[1]);
    text.remove_prefix(2);
    const std::array<char, 6> escape{
        '\\', 'u', '0', '0', hex_digits[code >> 4], hex_digits[code & 0xf]};
    return detail::hold(out, std::string_view(escape.data(), escape.size()));
}

}  // namespace

void start_output(output_end& out, int fd, write_function* write, output_mode mode)
{
    out.fd = fd;
    out.write = write;
    out.mode = mode;
    out.screen = output_screen::unknown;
    out.held = 0;
    out.failed = false;
}

void start_console(console& io, int in_fd, int out_fd, read_function* read, write_function* write)
{
    io.in_fd = in_fd;
    io.read = read;
    io.in_next = 0;
    io.in_end = 0;
    io.in_ended = false;
    io.in_error = 0;
    start_output(io.out, out_fd, write, output_mode::blocks);
}

bool has_input(console& io)
{
    if (io.in_next < io.in_end)
        return true;
    if (io.in_ended)
        return false;
    write_held(io.out);
    io.in_ended = !read_block(io);
    return !io.in_ended;
}

std::string_view next_piece(console& io, bool& line_ended)
{
    const char* from = io.in_block.data() + io.in_next;
    const std::size_t unread = io.in_end - io.in_next;
    const auto* newline = static_cast<const char*>(std::memchr(from, '\n', unread));
    line_ended = newline != nullptr;
    const auto length = line_ended ? static_cast<std::size_t>(newline - from) : unread;
    io.in_next += line_ended ? length + 1 : length;
    return {from, length};
}

int getstr(console& io, std::span<char> buffer)
{
    const std::size_t limit = buffer.size() - 1;
    std::size_t stored = 0;
    const bool read = read_line(io, [&](std::string_view piece) {
        const std::size_t kept = std::min(piece.size(), limit - stored);
        std::memcpy(buffer.data() + stored, piece.data(), kept);
        stored += kept;
    });
    buffer[stored] = '\0';
    return read ? static_cast<int>(stored) : END_OF_INPUT;
}

void strnlower(std::span<char> text)
{
    // Only A to Z change, as tolower changes them in the C locale the program runs in.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

std::size_t detail::hold(output_end& out, std::string_view text)
{
    const std::size_t length = text.size();
    while (text.size() > out.block.size() - out.held) {
        const std::size_t room = out.block.size() - out.held;
        std::memcpy(out.block.data() + out.held, text.data(), room);
        out.held += room;
        text.remove_prefix(room);
        write_held(out);
    }
    std::memcpy(out.block.data() + out.held, text.data(), text.size());
    out.held += text.size();
    return length;
}

std::size_t detail::hold(output_end& out, std::int32_t number)
{
    std::array<char, 11> digits{};  // "-2147483648"
    auto* const end = std::to_chars(digits.begin(), digits.end(), number).ptr;
    return hold(out, std::string_view(digits.begin(), end));
}

std::size_t detail::hold_visible(output_end& out, std::string_view text)
{
    if (!on_terminal(out))
        return hold(out, text);
    std::size_t added = 0;
    while (!text.empty()) {
        const std::size_t plain = visible_prefix(text);
        added += hold(out, text.substr(0, plain));
        text.remove_prefix(plain);
        if (!text.empty())
            added += put_control(out, text);
    }
    return added;
}

void detail::end_call(output_end& out)
{
    if (out.mode == output_mode::lines && out.held > 0 && out.block[out.held - 1] == '\n')
        write_held(out);
}

std::size_t put(output_end& out, std::string_view text)
{
    const std::size_t added = detail::hold(out, text);
    detail::end_call(out);
    return added;
}

std::size_t put(output_end& out, std::int32_t number)
{
    const std::size_t added = detail::hold(out, number);
    detail::end_call(out);
    return added;
}

std::size_t put_visible(output_end& out, std::string_view text)
{
    const std::size_t added = detail::hold_visible(out, text);
    detail::end_call(out);
    return added;
}

bool flush(output_end& out)
{
    write_held(out);
    return !out.failed;
}
