// The console's output ends: text held in blocks, written when asked, and outside text shown.
#ifndef MARKETDAY_CONSOLE_OUTPUT_H
#define MARKETDAY_CONSOLE_OUTPUT_H

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

/// Bytes asked for by one read of the answers, and held by an output end before it is written.
constexpr std::size_t CONSOLE_BLOCK_SIZE = std::size_t{64} * 1024;

/// write(2), or what a test or a fuzz target puts in its place.
using write_function = ssize_t(int fd, const void* from, std::size_t size);

/// Whether an output end reaches a terminal, which is asked when outside text is first shown.
enum class screen : std::uint8_t { unasked, terminal, other };

/// Text held for `fd`, written by `write` when the block is full and on flush.
struct output_end {
    int fd;
    write_function* write;
    screen shown_on = screen::unasked;  ///< unasked also until writes know where they go
    /// Where the writes go: `fd`, or the end's own non-blocking description of the same pipe or
    /// terminal, so that a write that would wait waits where a signal can end the wait.
    int write_fd;
    bool own_description = false;  ///< write_fd is the end's own, closed with it
    std::array<char, CONSOLE_BLOCK_SIZE> block{};
    std::size_t held = 0;  ///< bytes of block not yet written
    bool failed = false;   ///< a write failed: nothing more is written
    int error = 0;         ///< errno of the write (or the close) that failed
};

/// Sets `out` up on `fd` with nothing held.
void start_output(output_end& out, int fd, write_function* write);

namespace detail {
// Adds `text`, which does not fit in what is left of the block: fills the block, writes it, and
// goes on.
std::size_t put_overflow(output_end& out, std::string_view text);

// put_visible on an end that may be a terminal's: asks, once, and shows `text` as it says.
std::size_t put_visible_asking(output_end& out, std::string_view text);
}  // namespace detail

/// Adds the program's own `text`, printable ASCII, so its length (returned) is its width.
inline std::size_t put(output_end& out, std::string_view text)
{
    // Inline, so that the length of a literal is known where it is copied: nearly every text
    // fits in the block, and the day's cost is mostly these copies.
    if (text.size() > out.block.size() - out.held)
        return detail::put_overflow(out, text);
    std::memcpy(out.block.data() + out.held, text.data(), text.size());
    out.held += text.size();
    return text.size();
}

/// Adds outside text (typed, read or given): unchanged but on a terminal, where nothing of it
/// acts on the screen or shows as nothing. Returns its columns there, elsewhere its bytes.
inline std::size_t put_visible(output_end& out, std::string_view text)
{
    // Inline, as put is: through a pipe or into a file, outside text is plain output.
    return out.shown_on == screen::other ? put(out, text) : detail::put_visible_asking(out, text);
}

/// The columns that put_visible takes for `text` on a terminal.
[[nodiscard]] std::size_t visible_columns(std::string_view text);

/// The longest start of `text` within `bytes` and, as a terminal shows it, `columns`, cut only
/// before a character that takes a column: a letter keeps the marks after it.
[[nodiscard]] std::string_view visible_start(std::string_view text, std::size_t bytes,
                                             std::size_t columns);

/// Outside text that print_within shows as far as `bytes` of it and the room the line leaves
/// allow, as visible_start cuts it.
struct fitted {
    std::string_view text;
    std::size_t bytes = std::string_view::npos;
};

/// A file name as a message shows it: quoted as GNU ls's shell-escape style quotes it, where a
/// shell would act on it, and shown within the quotes as put_visible shows outside text.
struct shell_quoted {
    std::string_view name;
};

/// Adds `quoted` as shell_quoted says; returns what it added, as put_visible counts it.
std::size_t put_quoted(output_end& out, shell_quoted quoted);

/// Writes everything held; returns false if any text written to `out` could not be written.
/// The first write that fails ends the output: no one reads it any more.
[[nodiscard]] bool flush(output_end& out);

/// Writes everything held and closes `fd`; false if any text could not be written, which some
/// systems (NFS, disk quotas) report only at the close. `error` then says why.
[[nodiscard]] bool close_output(output_end& out);

namespace detail {
// Adds `number` in decimal; returns the characters it took.
std::size_t put_number(output_end& out, std::int64_t number);

// Not constexpr: a format whose fields do not match its arguments stops the compilation here.
void format_does_not_match_its_arguments();

// Whether every field of `format` is %s or %d, in the order and the kinds of `kinds`.
consteval bool fields_match(std::string_view format, std::string_view kinds)
{
    std::size_t field = 0;
    for (std::size_t i = format.find('%'); i != std::string_view::npos;
         i = format.find('%', i + 2)) {
        if (field == kinds.size() || format.substr(i + 1, 1) != kinds.substr(field++, 1))
            return false;
    }
    return field == kinds.size();
}

// The field that prints an argument of type T: 'd' for a whole number, 's' for a text.
template <typename T> consteval char field_kind()
{
    if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>)
        return 'd';
    else if constexpr (std::is_convertible_v<const T&, std::string_view> ||
                       std::is_same_v<T, shell_quoted> || std::is_same_v<T, fitted>)
        return 's';
    else
        return '?';
}

template <typename... Args> struct checked_format {
    std::string_view text;
    std::array<std::size_t, sizeof...(Args)> field_at{};         // where each field's % is
    consteval checked_format(const char* format) : text(format)  // NOLINT: converts on purpose
    {
        constexpr std::array<char, sizeof...(Args)> kinds{field_kind<Args>()...};
        if (!fields_match(text, std::string_view(kinds.data(), kinds.size())))
            format_does_not_match_its_arguments();
        // Found here, so that print copies texts of lengths known where it is called.
        std::size_t at = 0;
        for (std::size_t& field : field_at) {
            field = text.find('%', at);
            at = field + 2;
        }
    }
};

// The characters `number` takes in decimal.
[[nodiscard]] constexpr std::size_t number_columns(std::int64_t number)
{
    std::size_t columns = number < 0 ? 2 : 1;
    for (; number <= -10 || number >= 10; number /= 10)
        ++columns;
    return columns;
}

// The columns an argument of print takes on a terminal; a fitted one, none: it takes what is
// left.
template <typename T> std::size_t argument_columns(const T& arg)
{
    static_assert(!std::is_same_v<T, shell_quoted>, "a quoted name is not measured");
    if constexpr (std::is_same_v<T, fitted>)
        return 0;
    else if constexpr (field_kind<T>() == 's')
        return visible_columns(arg);
    else
        return number_columns(arg);
}

// `arg`, or the start of a fitted one that `room` columns hold.
template <typename T> auto fit_argument(const T& arg, std::size_t room)
{
    if constexpr (std::is_same_v<T, fitted>)
        return visible_start(arg.text, arg.bytes, room);
    else
        return arg;
}

// Adds `format`, a checked_format, with its fields replaced by `args`, as print says.
template <typename Format, typename... Args>
[[gnu::always_inline]] inline std::size_t put_format(output_end& out, const Format& format,
                                                     const Args&... args)
{
    // Inlined wherever it is called, so that the lengths of the texts between the fields are
    // known where they are copied: left to itself, the compiler keeps out of line a print
    // called from several places.
    const char* const text = format.text.data();
    std::size_t done = 0;  // bytes of the format added
    std::size_t field = 0;
    std::size_t added = 0;
    [[maybe_unused]] const auto add = [&]<typename T>(const T& arg) {
        const std::size_t at = format.field_at[field++];
        added += put(out, std::string_view(text + done, at - done));
        done = at + 2;
        if constexpr (std::is_same_v<T, shell_quoted>)
            added += put_quoted(out, arg);
        else if constexpr (field_kind<T>() == 's')
            added += put_visible(out, arg);
        else
            added += put_number(out, arg);
    };
    (add(args), ...);
    return added + put(out, std::string_view(text + done, format.text.size() - done));
}

}  // namespace detail

/// The columns that print takes for `format` and `args` on a terminal, wherever it prints; a
/// fitted text counts none.
template <typename... Args>
std::size_t shown_columns(std::type_identity_t<detail::checked_format<Args...>> format,
                          const Args&... args)
{
    return format.text.size() - 2 * sizeof...(Args) + (detail::argument_columns(args) + ... + 0);
}

/// Adds `format` with each %s replaced by the next text (as put_visible or put_quoted shows
/// it) and each %d by the next number; counts as put_visible does. A mismatch does not compile.
template <typename... Args>
[[gnu::always_inline]] inline std::size_t
print(output_end& out, std::type_identity_t<detail::checked_format<Args...>> format,
      const Args&... args)
{
    return detail::put_format(out, format, args...);
}

/// Adds `format` as print does, on a line of `width` columns of which `used` are taken: its one
/// fitted argument shows what the rest leaves room for on a terminal, the same start elsewhere.
template <typename... Args>
std::size_t print_within(output_end& out, std::size_t width, std::size_t used,
                         std::type_identity_t<detail::checked_format<Args...>> format,
                         const Args&... args)
{
    const std::size_t taken = used + shown_columns<Args...>(format, args...);
    [[maybe_unused]] const std::size_t room = width > taken ? width - taken : 0;
    return detail::put_format(out, format, detail::fit_argument(args, room)...);
}

#endif
