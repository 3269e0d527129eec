// The console's input: the answers read a line at a time, and the lowering of a request.
#ifndef MARKETDAY_CONSOLE_INPUT_H
#define MARKETDAY_CONSOLE_INPUT_H

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "console_output.h"

/// What getstr returns when no line came.
constexpr int END_OF_INPUT = -1;

/// What a console's in_error holds once its input, a terminal, hung up: a read from it then
/// ends as at the end of input, though the day was cut short.
constexpr int TERMINAL_HUNG_UP = -1;

/// What a console's in_error holds once a signal (interruption() says which) ended its input,
/// as the end of input does; the answer it cut short is no answer.
constexpr int INTERRUPTED = -2;

/// read(2), or what a test or a fuzz target puts in its place.
using read_function = ssize_t(int fd, void* into, std::size_t size);

/// The day's console: answers read in blocks, each read once all `out` holds is written.
struct console {
    int in_fd;  ///< -1 once the input has ended or failed: no read follows
    read_function* read;
    std::array<char, CONSOLE_BLOCK_SIZE> in_block{};
    std::string_view unused;   ///< the part of in_block not yet handed out
    int in_error = 0;          ///< a read's errno, TERMINAL_HUNG_UP or INTERRUPTED; 0: none
    bool ended_in_cr = false;  ///< the line getstr last read ended in a carriage return
    output_end out;            ///< standard output
};

/// Sets `io` up on its two ends, with nothing read or held yet.
void start_console(console& io, int in_fd, int out_fd, read_function* read, write_function* write);

/// Reads a line into `buffer`, NUL-terminated, its newline and what does not fit dropped;
/// END_OF_INPUT when none came or a failure cut it short. Sets ended_in_cr of the whole line.
[[nodiscard]] int getstr(console& io, std::span<char> buffer);

/// Leaves a seekable input just past the last byte getstr used, for the next program to read;
/// returns 0, or the errno of the seek that failed.
[[nodiscard]] int give_back_input(console& io);

/// Lowers the letters A to Z of `text` in place; every other byte is left as it is.
void strnlower(std::span<char> text);

#endif
