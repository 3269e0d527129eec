#ifndef MARKETDAY_CONSOLE_INPUT_H
#define MARKETDAY_CONSOLE_INPUT_H

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

/// What getstr returns when no line came.
constexpr int END_OF_INPUT = -1;

/// Bytes asked for by one read of the answers, and held by an output end before it is written.
constexpr std::size_t CONSOLE_BLOCK_SIZE = std::size_t{64} * 1024;

/// read(2) and write(2), or what a test or a fuzz target puts in their place.
using read_function = ssize_t(int fd, void* into, std::size_t size);
using write_function = ssize_t(int fd, const void* from, std::size_t size);

/// Text held for `fd`, written by `write` when the block is full and on flush.
struct output_end {
    int fd;
    write_function* write;
    /// 0 until asked, when outside text is first shown; then 1 on a terminal (outside text is
    /// escaped) and 2 elsewhere. Zero, like every other field, so that a console made at
    /// compile time is all zero and its blocks lie in bss, taking memory only when used.
    int terminal = 0;
    std::array<char, CONSOLE_BLOCK_SIZE> block{};
    std::size_t held = 0;  ///< bytes of block not yet written
    bool failed = false;   ///< a write failed: nothing more is written
};

/// The day's console: answers read in blocks, each read once all `out` holds is written.
struct console {
    int in_fd;  ///< -1 once the input has ended or failed: no read follows
    read_function* read;
    std::array<char, CONSOLE_BLOCK_SIZE> in_block{};
    std::string_view unused;  ///< the part of in_block not yet handed out
    int in_error = 0;         ///< errno of the read that failed, 0 while none has
    output_end out;           ///< standard output
};

/// Sets `out` up on `fd` with nothing held; its block is always written before it is read.
void start_output(output_end& out, int fd, write_function* write);

/// Sets `io` up on its two ends, with nothing read or held yet.
void start_console(console& io, int in_fd, int out_fd, read_function* read, write_function* write);

/// Reads a line into `buffer`, NUL-terminated, dropping its newline and what passes
/// buffer.size() - 1 characters; END_OF_INPUT when none came or a failure cut it short.
[[nodiscard]] int getstr(console& io, std::span<char> buffer);

/// Leaves a seekable input just past the last byte getstr used, for the next program to read.
void give_back_input(console& io);

/// Lowers the letters A to Z of `text` in place; every other byte is left as it is.
void strnlower(std::span<char> text);

/// Adds the program's own `text`, printable ASCII, so its length (returned) is its width.
std::size_t put(output_end& out, std::string_view text);

/// Adds `text` that came from outside the program (typed, read from the vendor file, or given
/// as an argument). Elsewhere than on a terminal every byte is added unchanged, and the bytes
/// are counted. On a terminal no character of it acts on the screen or is drawn as nothing,
/// and the columns it takes are counted: the C0 controls, DEL and the tab are shown in caret
/// notation (^[, ^?, ^I); as \u0080, \u202e (\U000e0001 past the first plane) are shown the
/// C1 controls, U+2028, U+2029, the format characters and the other default-ignorable ones
/// but the joiners U+200C and U+200D (bidirectional controls, zero-width spaces, U+FEFF, the
/// soft hyphen, the Hangul fillers, U+034F), the code points unassigned in the width table's
/// Unicode (noncharacters among them) but those kept for future emoji and ideographs, and a
/// variation selector that follows no character it can modify (it starts the text, or
/// follows a space, an escape or another selector); each byte that is no part of valid UTF-8
/// as \xNN; every other character as it is, in 0, 1 or 2 columns as Unicode's data says.
/// Returns the count.
std::size_t put_visible(output_end& out, std::string_view text);

/// Writes everything held; returns false if any text written to `out` could not be written.
[[nodiscard]] bool flush(output_end& out);

namespace detail {
// Adds `number` in decimal; returns the characters it took.
std::size_t put_number(output_end& out, std::int64_t number);

// Not constexpr: a format whose fields do not match its arguments stops the compilation here.
void format_does_not_match_its_arguments();

// The field that prints an argument of type T: 'd' for a whole number, 's' for a text.
template <typename T> consteval char field_kind()
{
    if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
        return 'd';
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return 's';
    else
        return '?';
}

// Whether every field of `format` is %s or %d, in the order and the kinds of `kinds`.
consteval bool fields_match(std::string_view format, std::string_view kinds)
{
    std::size_t field = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        if (i + 1 == format.size() || field == kinds.size() || format[i + 1] != kinds[field])
            return false;
        ++field;
        ++i;
    }
    return field == kinds.size();
}

template <typename... Args> struct checked_format {
    std::string_view text;
    consteval checked_format(const char* format) : text(format)  // NOLINT: converts on purpose
    {
        constexpr std::array<char, sizeof...(Args)> kinds{field_kind<Args>()...};
        if (!fields_match(text, std::string_view(kinds.data(), kinds.size())))
            format_does_not_match_its_arguments();
    }
};

inline std::size_t put_field(output_end& out, std::int64_t number)
{
    return put_number(out, number);
}

inline std::size_t put_field(output_end& out, std::string_view text)
{
    return put_visible(out, text);
}
}  // namespace detail

/// Adds `format` with each %s replaced by the next argument, a text (shown as put_visible
/// shows it), and each %d by the next, a 32- or 64-bit number, as printf would. Returns what it
/// added as put and put_visible count it: the columns on a terminal, the bytes elsewhere, so
/// that a column is padded by what the screen shows. A format whose fields do not match its
/// arguments in number and kind does not compile.
template <typename... Args>
std::size_t print(output_end& out, std::type_identity_t<detail::checked_format<Args...>> format,
                  const Args&... args)
{
    std::string_view rest = format.text;
    std::size_t added = 0;
    [[maybe_unused]] const auto field = [&](const auto& arg) {
        const std::size_t at = rest.find('%');
        added += put(out, rest.substr(0, at));
        rest.remove_prefix(at + 2);
        added += detail::put_field(out, arg);
    };
    (field(args), ...);
    return added + put(out, rest);
}

#endif
