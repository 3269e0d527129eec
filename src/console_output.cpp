#include "console_output.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>

#include "console_widths.h"

namespace {

// Whether `out` reaches a terminal; asked once, when it first matters, so that a day whose
// standard error says nothing spends no system call on it.
bool on_terminal(output_end& out)
{
    if (out.shown_on == screen::unasked)
        out.shown_on = isatty(out.fd) == 1 ? screen::terminal : screen::other;
    return out.shown_on == screen::terminal;
}

// A valid UTF-8 sequence at the start of a text: its code point and its length; length 0 when
// the first byte starts none, and `code` is then that byte.
struct decoded {
    char32_t code;
    std::size_t bytes;
};

// Bytes of the UTF-8 sequence that `lead` starts; 0 for a byte that starts none.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xc2 || lead > 0xf4)
        return 0;
    return lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
}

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

// What put_visible shows in place of a character: an escape.
constexpr int ESCAPED = -1;

// The range of the width table that holds `code`; nullptr for a character of 1 column.
const char_range* range_of(char32_t code)
{
    static_assert(CHAR_RANGES.front().first == 0, "the table starts with the controls at 0");
    const auto* const range =
        std::prev(std::upper_bound(CHAR_RANGES.begin(), CHAR_RANGES.end(), code,
                                   [](char32_t c, const char_range& r) { return c < r.first; }));
    return range->last < code ? nullptr : range;
}

// The columns that the character `code` takes on a terminal, or ESCAPED: controls would act
// on the screen, and format, default-ignorable and unassigned characters would reorder a line
// or hide in it. A variation selector is shown only `after_base`, a character it modifies.
int width_of(char32_t code, bool after_base)
{
    const char_range* const range = range_of(code);
    if (range == nullptr)
        return 1;
    switch (range->kind) {
    case char_kind::escaped:
        return ESCAPED;
    case char_kind::selector:
        return after_base ? 0 : ESCAPED;
    case char_kind::wide:
        return 2;
    default:
        return 0;
    }
}

// Whether a variation selector right after `code` modifies it: a space or another selector
// it does not.
bool takes_selector(char32_t code)
{
    const char_range* const range = range_of(code);
    return (range == nullptr || range->kind != char_kind::selector) &&
           std::find(SPACES.begin(), SPACES.end(), code) == SPACES.end();
}

// Adds `code` as `prefix` and `digits` hexadecimal digits; returns the columns taken.
std::size_t put_hex(output_end& out, std::string_view prefix, char32_t code, std::size_t digits)
{
    constexpr std::string_view hex_digits = "0123456789abcdef";
    std::array<char, 10> escape{};
    prefix.copy(escape.data(), prefix.size());
    for (std::size_t i = 0; i < digits; ++i)
        escape[prefix.size() + i] = hex_digits[(code >> (4 * (digits - 1 - i))) & 0xfU];
    return put(out, std::string_view(escape.data(), prefix.size() + digits));
}

// Adds the escape that shows `c`: a byte that is no part of valid UTF-8 as \xNN, a C0 control
// or DEL in caret notation, any other as \uXXXX, or \UXXXXXXXX past the first plane.
std::size_t put_escape(output_end& out, decoded c)
{
    if (c.bytes == 0)
        return put_hex(out, "\\x", c.code, 2);
    if (c.code < 0x20 || c.code == 0x7f) {
        // ^@ to ^_ for 0 to 31, and ^? for DEL: the character 64 away.
        const std::array<char, 2> caret{'^', static_cast<char>(c.code ^ 0x40U)};
        return put(out, std::string_view(caret.data(), caret.size()));
    }
    if (c.code > 0xffff)
        return put_hex(out, "\\U", c.code, 8);
    return put_hex(out, "\\u", c.code, 4);
}

}  // namespace

void start_output(output_end& out, int fd, write_function* write)
{
    out.fd = fd;
    out.write = write;
    out.shown_on = screen::unasked;
    out.held = 0;
    out.failed = false;
}

bool try_again(int fd, short events)
{
    static_assert(EAGAIN == EWOULDBLOCK, "one errno says a call would block");
    pollfd ready{.fd = fd, .events = events, .revents = 0};
    return (errno == EAGAIN && poll(&ready, 1, -1) >= 0) || errno == EINTR;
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

bool close_output(output_end& out)
{
    const bool written = flush(out);
    // Linux has closed the descriptor even when close fails, so it is never tried again.
    return close(out.fd) == 0 && written;
}

std::size_t put_visible(output_end& out, std::string_view text)
{
    if (!on_terminal(out))
        return put(out, text);
    std::size_t columns = 0;
    std::size_t plain = 0;    // bytes at the start of `text` that are shown as they are
    bool after_base = false;  // nothing before the text for a selector to modify
    while (plain < text.size()) {
        const decoded c = decode_utf8(text.substr(plain));
        const int width = c.bytes == 0 ? ESCAPED : width_of(c.code, after_base);
        after_base = width != ESCAPED && takes_selector(c.code);
        if (width != ESCAPED) {
            columns += static_cast<std::size_t>(width);
            plain += c.bytes;
            continue;
        }
        put(out, text.substr(0, plain));
        columns += put_escape(out, c);
        text.remove_prefix(plain + std::max<std::size_t>(c.bytes, 1));
        plain = 0;
    }
    put(out, text);
    return columns;
}
