#ifndef MARKETDAY_CONSOLE_INPUT_H
#define MARKETDAY_CONSOLE_INPUT_H

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

/// What getstr returns when input ended before the line had a single character.
constexpr int END_OF_INPUT = -1;

/// Bytes asked for by one read of the answers, and held by the output before it is written.
constexpr std::size_t CONSOLE_BLOCK_SIZE = std::size_t{64} * 1024;

/// The system calls the console makes: read(2) and write(2), except where a test or a fuzz
/// target puts its own in their place.
using read_function = ssize_t(int fd, void* into, std::size_t size);
using write_function = ssize_t(int fd, const void* from, std::size_t size);

/// The day's console. Answers are read from `in_fd` in large blocks; text is held and written
/// to `out_fd` in large blocks, when the buffer is full, at the end of the day, and whenever
/// the next read would have to wait for the user, so every prompt is on screen before the
/// program waits for its answer.
struct console {
    int in_fd;
    int out_fd;
    read_function* read;
    write_function* write;
    std::array<char, CONSOLE_BLOCK_SIZE> in_block{};
    std::size_t in_next = 0;  ///< first byte of in_block not yet handed out
    std::size_t in_end = 0;   ///< one past the last byte read into in_block
    bool in_ended = false;    ///< a read found the end of input (or failed); none follows
    std::array<char, CONSOLE_BLOCK_SIZE> out_block{};
    std::size_t out_held = 0;  ///< bytes of out_block not yet written
    bool out_failed = false;   ///< some text could not be written
};

/// Sets `io` up on its two ends, with nothing read or held yet. The blocks are left as they
/// are: they are always written before they are read.
void start_console(console& io, int in_fd, int out_fd, read_function* read, write_function* write);

/// Reads one line from `io` into `buffer`, keeping at most buffer.size() - 1 characters and
/// dropping the rest of the line; the newline is consumed, not stored, and the text is
/// NUL-terminated. Returns the number of characters stored, or END_OF_INPUT when input ended
/// before any character of the line (the buffer then holds the empty text).
[[nodiscard]] int getstr(console& io, std::span<char> buffer);

/// Lowers the letters A to Z of `text` in place; every other byte is left as it is.
void strnlower(std::span<char> text);

/// Adds `text` to what `io` holds for the output; returns its length.
std::size_t put(console& io, std::string_view text);

/// Adds `number` in decimal; returns the characters it took.
std::size_t put(console& io, std::int32_t number);

/// Writes everything held; returns false if any text of the day could not be written.
[[nodiscard]] bool flush(console& io);

namespace detail {
// Not constexpr: a format whose fields do not match its arguments stops the compilation here.
void format_does_not_match_its_arguments();

consteval std::size_t count_fields(std::string_view format)
{
    std::size_t fields = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 == format.size() || (format[i + 1] != 's' && format[i + 1] != 'd'))
            format_does_not_match_its_arguments();
        ++fields;
    }
    return fields;
}

template <typename... Args> struct checked_format {
    std::string_view text;
    consteval checked_format(const char* format) : text(format)  // NOLINT: converts on purpose
    {
        if (count_fields(text) != sizeof...(Args))
            format_does_not_match_its_arguments();
    }
};
}  // namespace detail

/// Adds `format` with each %s (a text) or %d (a number) replaced by the next argument, as
/// printf would; returns the characters added. The format is checked when compiled.
template <typename... Args>
std::size_t print(console& io, std::type_identity_t<detail::checked_format<Args...>> format,
                  const Args&... args)
{
    std::string_view rest = format.text;
    std::size_t added = 0;
    [[maybe_unused]] const auto field = [&](const auto& arg) {
        const std::size_t at = rest.find('%');
        added += put(io, rest.substr(0, at));
        rest.remove_prefix(at + 2);
        added += put(io, arg);
    };
    (field(args), ...);
    return added + put(io, rest);
}

#endif
