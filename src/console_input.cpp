#include "console_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>

#include "console_widths.h"

namespace {

// Whether a call on `fd` that failed with errno is to be made again: after EINTR at once, after
// EAGAIN (a descriptor left non-blocking) once poll finds it ready for `events`. A poll that
// fails (EINVAL when no descriptor is allowed, say) fails the call with poll's errno.
bool try_again(int fd, short events)
{
    static_assert(EAGAIN == EWOULDBLOCK, "one errno says a call would block");
    pollfd ready{.fd = fd, .events = events, .revents = 0};
    return (errno == EAGAIN && poll(&ready, 1, -1) >= 0) || errno == EINTR;
}

// Whether `out` reaches a terminal; asked once, when it first matters, so that a day whose
// standard error says nothing spends no system call on it.
bool on_terminal(output_end& out)
{
    if (out.terminal == 0)
        out.terminal = isatty(out.fd) == 1 ? 1 : 2;
    return out.terminal == 1;
}

// Reads the next block of answers once what is held is written; false once the input has
// ended or failed, or the output has.
bool read_block(console& io)
{
    (void)flush(io.out);
    while (io.in_fd >= 0 && !io.out.failed) {
        const ssize_t got = io.read(io.in_fd, io.in_block.data(), io.in_block.size());
        if (got > 0) {
            io.unused = {io.in_block.data(), static_cast<std::size_t>(got)};
            return true;
        }
        if (got == 0 || !try_again(io.in_fd, POLLIN)) {
            io.in_error = got < 0 ? errno : 0;
            io.in_fd = -1;
        }
    }
    return false;
}

}  // namespace

void start_output(output_end& out, int fd, write_function* write)
{
    out.fd = fd;
    out.write = write;
    out.terminal = 0;
    out.held = 0;
    out.failed = false;
}

void start_console(console& io, int in_fd, int out_fd, read_function* read, write_function* write)
{
    io.in_fd = in_fd;
    io.read = read;
    io.unused = {};
    io.in_error = 0;
    start_output(io.out, out_fd, write);
}

int getstr(console& io, std::span<char> buffer)
{
    std::size_t stored = 0;
    bool started = false;
    bool ended = false;
    while (!ended && !io.out.failed && (!io.unused.empty() || read_block(io))) {
        const char* from = io.unused.data();
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', io.unused.size()));
        ended = newline != nullptr;
        const std::size_t length =
            ended ? static_cast<std::size_t>(newline - from) : io.unused.size();
        const std::size_t kept = std::min(length, buffer.size() - 1 - stored);
        std::memcpy(buffer.data() + stored, io.unused.data(), kept);
        stored += kept;
        io.unused.remove_prefix(ended ? length + 1 : length);
        started = true;
    }
    buffer[stored] = '\0';
    // A last line without its newline counts; one that a failure cut short is no answer.
    const bool cut = io.in_error != 0 || io.out.failed;
    return ended || (started && !cut) ? static_cast<int>(stored) : END_OF_INPUT;
}

void give_back_input(console& io)
{
    const auto unused = static_cast<off_t>(io.unused.size());
    if (unused > 0 && lseek(io.in_fd, -unused, SEEK_CUR) < 0 && errno != ESPIPE)
        io.in_error = errno;
}

void strnlower(std::span<char> text)
{
    // Only A to Z change, as tolower changes them in the C locale the program runs in.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

std::size_t put(output_end& out, std::string_view text)
{
    const std::size_t length = text.size();
    for (std::size_t room = 0; text.size() > (room = out.block.size() - out.held);) {
        std::memcpy(out.block.data() + out.held, text.data(), room);
        out.held += room;
        text.remove_prefix(room);
        (void)flush(out);
    }
    std::memcpy(out.block.data() + out.held, text.data(), text.size());
    out.held += text.size();
    return length;
}

std::size_t detail::put_number(output_end& out, std::int64_t number)
{
    std::array<char, 20> digits{};  // "-9223372036854775808"
    auto* const end = std::to_chars(digits.begin(), digits.end(), number).ptr;
    return put(out, std::string_view(digits.begin(), end));
}

bool flush(output_end& out)
{
    // The first write that fails ends the output: no one reads it any more.
    for (std::size_t written = 0; written < out.held && !out.failed;) {
        const ssize_t done = out.write(out.fd, out.block.data() + written, out.held - written);
        if (done > 0)
            written += static_cast<std::size_t>(done);
        else
            out.failed = done == 0 || !try_again(out.fd, POLLOUT);
    }
    out.held = 0;
    return !out.failed;
}

// --- The screen, from here to the end of the file: how outside text is shown on a terminal,
// character by character, and how many columns each character takes there.

namespace {

// Bytes of the UTF-8 sequence that `lead` starts; 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xc2 || lead > 0xf4)
        return 0;
    return lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

// A valid UTF-8 sequence at the start of a text: its code point and its length, or length 0
// when the first byte starts none (then `code` is that byte).
struct decoded {
    char32_t code;
    std::size_t bytes;
};

decoded decode_utf8(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = sequence_length(lead);
    if (length == 0 || length > text.size())
        return {lead, 0};
    char32_t code = length == 1 ? lead : lead & (0x7fU >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0U) != 0x80)
            return {lead, 0};
        code = code << 6U | (next & 0x3fU);
    }
    // An overlong form, a surrogate or a code point past U+10FFFF is no character.
    constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff)
        return {lead, 0};
    return {code, length};
}

// The range of the width table that holds `code`; nullptr for a character of 1 column.
const char_range* range_of(char32_t code)
{
    static_assert(CHAR_RANGES.front().first == 0, "the table starts with the controls at 0");
    const auto* const after =
        std::upper_bound(CHAR_RANGES.begin(), CHAR_RANGES.end(), code,
                         [](char32_t c, const char_range& range) { return c < range.first; });
    if (std::prev(after)->last < code)
        return nullptr;
    return std::prev(after);
}

// One character of outside text as a terminal shows it: its bytes as they are, or an escape
// in their place, which takes a column for each of its characters.
struct shown_char {
    std::size_t bytes;    ///< of the text, that it shows
    std::size_t columns;  ///< that it takes on screen
    std::array<char, 10> escape{};
    std::size_t escape_length = 0;  ///< 0 when the bytes are shown as they are
    bool takes_selector = false;    ///< a variation selector right after it modifies it
};

// `escape` in place of the first `bytes` of the text.
shown_char replaced(std::size_t bytes, std::string_view escape)
{
    shown_char shown{.bytes = bytes, .columns = escape.size(), .escape_length = escape.size()};
    escape.copy(shown.escape.data(), escape.size());
    return shown;
}

// `code` as `prefix` and `digits` hexadecimal digits, in place of the first `bytes`.
shown_char escaped(std::size_t bytes, std::string_view prefix, char32_t code, std::size_t digits)
{
    constexpr std::string_view hex_digits = "0123456789abcdef";
    std::array<char, 10> escape{};
    prefix.copy(escape.data(), prefix.size());
    for (std::size_t i = 0; i < digits; ++i)
        escape[prefix.size() + i] = hex_digits[(code >> (4 * (digits - 1 - i))) & 0xfU];
    return replaced(bytes, std::string_view(escape.data(), prefix.size() + digits));
}

// Decides how the character at the start of `text` is shown, and its width: C0 controls and
// DEL in caret notation; as \uXXXX (\UXXXXXXXX past the first plane) the characters the
// table escapes (the C1 controls among them), and a variation selector unless `after_base`
// (the character before takes one); every byte that is no part of valid UTF-8 as \xNN;
// everything else as it is.
shown_char show(std::string_view text, bool after_base)
{
    const decoded c = decode_utf8(text);
    if (c.bytes == 0)
        return escaped(1, "\\x", c.code, 2);
    if (c.code < 0x20 || c.code == 0x7f) {
        // ^@ to ^_ for 0 to 31, and ^? for DEL: the character 64 away.
        const std::array<char, 2> caret{'^', static_cast<char>(c.code ^ 0x40U)};
        return replaced(1, std::string_view(caret.data(), caret.size()));
    }
    const char_range* const range = range_of(c.code);
    const bool selector = range != nullptr && range->kind == char_kind::selector;
    if ((range != nullptr && range->kind == char_kind::escaped) || (selector && !after_base))
        return c.code > 0xffff ? escaped(c.bytes, "\\U", c.code, 8)
                               : escaped(c.bytes, "\\u", c.code, 4);
    // A selector modifies the character before it, not another selector; a space it cannot.
    const bool space = std::find(SPACES.begin(), SPACES.end(), c.code) != SPACES.end();
    const std::size_t columns = range == nullptr ? 1 : range->kind == char_kind::wide ? 2 : 0;
    return {.bytes = c.bytes, .columns = columns, .takes_selector = !selector && !space};
}

}  // namespace

std::size_t put_visible(output_end& out, std::string_view text)
{
    if (!on_terminal(out))
        return put(out, text);
    std::size_t columns = 0;
    std::size_t plain = 0;        // bytes at the start of `text` that are shown as they are
    bool takes_selector = false;  // nothing before the start of the text for one to modify
    while (plain < text.size()) {
        const shown_char shown = show(text.substr(plain), takes_selector);
        takes_selector = shown.takes_selector;
        columns += shown.columns;
        if (shown.escape_length == 0) {
            plain += shown.bytes;
            continue;
        }
        put(out, text.substr(0, plain));
        put(out, std::string_view(shown.escape.data(), shown.escape_length));
        text.remove_prefix(plain + shown.bytes);
        plain = 0;
    }
    put(out, text);
    return columns;
}
