// The console's output ends: text held in blocks, written when asked, and outside text shown.
#include "console_output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "console_widths.h"
#include "interruption.h"
#include "utf8.h"

namespace {

// Gives `out` a description of its own of the pipe or terminal it writes to, non-blocking,
// where the system lets it open one (/proc, a reader still there): standard output's own is
// shared with other programs, and must stay blocking for them.
void open_own_description(output_end& out)
{
    std::array<char, 32> path{"/proc/self/fd/"};
    constexpr std::size_t prefix = std::string_view("/proc/self/fd/").size();
    std::to_chars(path.begin() + prefix, path.end() - 1, out.fd);
    const int own = open(path.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    out.own_description = own >= 0;
    out.write_fd = own >= 0 ? own : out.fd;
}

// send(2) that never waits, nor raises SIGPIPE: a socket's own description cannot be opened,
// but each send can be made non-blocking.
ssize_t send_without_waiting(int fd, const void* from, std::size_t size)
{
    return send(fd, from, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Asks, once, when it first matters (so that a day whose standard error says nothing spends
// no system call on it), whether `out` reaches a terminal, and whether a write to it may
// wait: then it gets a description of its own, or for a socket written by write(2), sends
// that never wait. A file, a block device and the memory devices (/dev/null, major 1) are no
// terminal and never keep a write waiting; a pipe or a socket is no terminal. A call that
// fails leaves the old way: isatty alone, and blocking writes.
void ask_output(output_end& out)
{
    struct stat status {};
    const bool known = fstat(out.fd, &status) == 0;
    const bool never_waits = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode) ||
                             (S_ISCHR(status.st_mode) && major(status.st_rdev) == 1);
    const bool no_terminal = never_waits || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    out.shown_on = !no_terminal && isatty(out.fd) == 1 ? screen::terminal : screen::other;
    if (S_ISSOCK(status.st_mode) && out.write == ::write)
        out.write = send_without_waiting;
    else if (known && !never_waits)
        open_own_description(out);
}

// Whether `out` reaches a terminal.
bool on_terminal(output_end& out)
{
    if (out.shown_on == screen::unasked)
        ask_output(out);
    return out.shown_on == screen::terminal;
}

// Whether a write to `fd` that failed with errno is to be made again: after EINTR at once,
// after EAGAIN once `fd` has room. A signal caught meanwhile is taken, and the write goes on:
// the day ends at its next read, and its report is still written. A poll that fails leaves
// its errno.
bool write_again(int fd)
{
    static_assert(EAGAIN == EWOULDBLOCK, "one errno says a call would block");
    if (errno == EINTR) {
        (void)interruption();
        return true;
    }
    return errno == EAGAIN && wait_until_ready(fd, POLLOUT) != readiness::failed;
}

// What put_visible shows in place of a character: an escape.
constexpr int ESCAPED = -1;

// The range of the width table that holds `code`; nullptr for a character of 1 column.
const char_range* range_of(char32_t code)
{
    static_assert(CHAR_RANGES.front().first == 0, "the table starts with the controls at 0");
    const auto* const range =
        std::prev(std::ranges::upper_bound(CHAR_RANGES, code, {}, &char_range::first));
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
           std::ranges::find(SPACES, code) == SPACES.end();
}

// The text of an escape: at most "\\U0010ffff" and its NUL.
struct escape_text {
    std::array<char, 11> text{};
    std::size_t size = 0;
};

// What printf's `format`, an escape of one field, makes of `value`.
escape_text formatted(const char* format, unsigned value)
{
    escape_text escape;
    escape.size = static_cast<std::size_t>(
        std::snprintf(escape.text.data(), escape.text.size(), format, value));
    return escape;
}

// Adds what printf's `format`, an escape of one field, makes of `value`; returns the columns
// taken.
std::size_t put_formatted(output_end& out, const char* format, unsigned value)
{
    const escape_text escape = formatted(format, value);
    return put(out, std::string_view(escape.text.data(), escape.size));
}

// The escape that shows `c`: a byte that is no part of valid UTF-8 as \xNN, a C0 control or
// DEL in caret notation, any other as \uXXXX, or \UXXXXXXXX past the first plane.
escape_text escape_of(utf8_character c)
{
    if (c.bytes == 0)
        return formatted("\\x%02x", c.code);
    // ^@ to ^_ for 0 to 31, and ^? for DEL: the character 64 away.
    if (c.code < 0x20 || c.code == 0x7f)
        return formatted("^%c", c.code ^ 0x40U);
    return formatted(c.code > 0xffff ? "\\U%08x" : "\\u%04x", c.code);
}

// Adds the escape that shows `c`; returns the columns taken.
std::size_t put_escape(output_end& out, utf8_character c)
{
    const escape_text escape = escape_of(c);
    return put(out, std::string_view(escape.text.data(), escape.size));
}

// The columns that the character `c` at the start of what is left of a text takes on a
// terminal, shown as it is or escaped; `after_base` says whether a variation selector there
// modifies what came before it, and is left saying it of the next character.
std::size_t columns_of(utf8_character c, bool& after_base)
{
    const int width = c.bytes == 0 ? ESCAPED : width_of(c.code, after_base);
    after_base = width != ESCAPED && takes_selector(c.code);
    return width == ESCAPED ? escape_of(c).size : static_cast<std::size_t>(width);
}

// What visible_start keeps of a text: its bytes, and the columns they take.
struct shown_start {
    std::size_t bytes = 0;
    std::size_t columns = 0;
};

// The longest start of `text` within `bytes` and `columns`, as visible_start says, and its
// columns.
shown_start measure(std::string_view text, std::size_t bytes, std::size_t columns)
{
    shown_start fit;
    std::size_t at = 0;
    std::size_t used = 0;
    bool after_base = false;  // nothing before the text for a selector to modify
    while (at < text.size()) {
        const utf8_character c = decode_utf8(text.substr(at));
        const std::size_t taken = columns_of(c, after_base);
        // A cut may fall before a character that takes a column, never before a mark.
        if (taken > 0 && (at > bytes || used > columns))
            return fit;
        if (taken > 0)
            fit = {at, used};
        used += taken;
        at += std::max<std::size_t>(c.bytes, 1);
    }
    return at <= bytes && used <= columns ? shown_start{at, used} : fit;
}

// How a shell takes a character of a word, for the quoting of a file name.
enum class shell_char : std::uint8_t {
    plain,          // as it is, in double quotes too
    plain_outside,  // as it is, but not in double quotes: {, }, # or ~ past the start
    quoted,         // needs quotes, and double quotes take it: a space, ', # or ~ at the start
    special,        // needs single quotes
    escaped,        // a control, or a byte that is no part of valid UTF-8: in $'...'
};

shell_char shell_kind(utf8_character c, bool first)
{
    if (c.bytes == 0 || c.code < 0x20 || (c.code >= 0x7f && c.code < 0xa0))
        return shell_char::escaped;
    constexpr std::string_view plain = "%+,-./:@]_";
    const char ch = static_cast<char>(c.code);
    if (c.code >= 0x80 || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') ||
        (ch >= 'A' && ch <= 'Z') || plain.find(ch) != std::string_view::npos)
        return shell_char::plain;
    if (ch == ' ' || ch == '\'' || ((ch == '#' || ch == '~') && first))
        return shell_char::quoted;
    if (ch == '{' || ch == '}' || ch == '#' || ch == '~')
        return shell_char::plain_outside;
    return shell_char::special;
}

// Adds `byte` as the shell's $'...' writes it: \a to \r by letter, any other as \NNN.
std::size_t put_shell_escape(output_end& out, unsigned char byte)
{
    constexpr std::string_view letters = "abtnvfr";  // bytes 7 to 13
    if (byte >= 7 && byte <= 13)
        return put_formatted(out, "\\%c", letters[byte - 7U]);
    return put_formatted(out, "\\%03o", byte);
}

// Adds `name` in single quotes: each single quote as '\'', each escaped byte in $'...'.
std::size_t put_single_quoted(output_end& out, std::string_view name)
{
    std::size_t columns = put(out, "'");
    bool escaping = false;  // within $'...'
    std::size_t plain = 0;  // bytes at the start of `name` shown as they are
    while (plain < name.size()) {
        const utf8_character c = decode_utf8(name.substr(plain));
        const shell_char kind = shell_kind(c, false);
        if (kind != shell_char::escaped && c.code != '\'') {
            columns += escaping ? put(out, "''") : 0;
            escaping = false;
            plain += c.bytes;
            continue;
        }
        columns += put_visible(out, name.substr(0, plain));
        const std::size_t bytes = std::max<std::size_t>(c.bytes, 1);
        if (kind == shell_char::escaped) {
            columns += escaping ? 0 : put(out, "'$'");
            for (const char byte : name.substr(plain, bytes))
                columns += put_shell_escape(out, static_cast<unsigned char>(byte));
        } else {
            columns += put(out, "'\\''");  // a single quote
        }
        escaping = kind == shell_char::escaped;
        name.remove_prefix(plain + bytes);
        plain = 0;
    }
    return columns + put_visible(out, name) + put(out, "'");
}

}  // namespace

std::size_t visible_columns(std::string_view text)
{
    return measure(text, text.size(), std::string_view::npos).columns;
}

std::string_view visible_start(std::string_view text, std::size_t bytes, std::size_t columns)
{
    return text.substr(0, measure(text, bytes, columns).bytes);
}

std::size_t put_quoted(output_end& out, shell_quoted quoted)
{
    // Quoted when the name is empty, is { or } alone, or holds a space or a character that a
    // shell would act on: in double quotes when it holds a single quote and nothing that double
    // quotes would act on ("it's.txt"), else in single quotes ('my file', '', '{'), with each
    // single quote as '\'' and each control or byte that is no part of valid UTF-8 as $'\t'.
    const std::string_view name = quoted.name;
    // A shell reads { or } alone as a word of its own, a brace group's; in a longer name it
    // is a plain character.
    bool needs_quotes = name.empty() || name == "{" || name == "}";
    bool doubles_take_it = true;
    for (std::size_t at = 0; at < name.size();) {
        const utf8_character c = decode_utf8(name.substr(at));
        const shell_char kind = shell_kind(c, at == 0);
        needs_quotes = needs_quotes || kind >= shell_char::quoted;
        doubles_take_it =
            doubles_take_it && (kind == shell_char::plain || kind == shell_char::quoted);
        at += std::max<std::size_t>(c.bytes, 1);
    }
    if (!needs_quotes)
        return put_visible(out, name);
    if (doubles_take_it && name.find('\'') != std::string_view::npos)
        return put(out, "\"") + put_visible(out, name) + put(out, "\"");
    return put_single_quoted(out, name);
}

void start_output(output_end& out, int fd, write_function* write)
{
    out.fd = fd;
    out.write = write;
    out.shown_on = screen::unasked;
    if (out.own_description)
        close(out.write_fd);
    out.write_fd = fd;
    out.own_description = false;
    out.held = 0;
    out.failed = false;
    out.error = 0;
}

std::size_t detail::put_overflow(output_end& out, std::string_view text)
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
    const auto size = static_cast<std::size_t>(
        std::to_chars(digits.begin(), digits.end(), number).ptr - digits.begin());
    // Where the block has room for all 20, all are copied: a copy of a size known here costs a
    // few moves, one of the digits alone a call.
    if (out.block.size() - out.held >= digits.size()) {
        std::memcpy(out.block.data() + out.held, digits.data(), digits.size());
        out.held += size;
        return size;
    }
    return put(out, std::string_view(digits.data(), size));
}

bool flush(output_end& out)
{
    if (out.held > 0 && out.shown_on == screen::unasked)
        ask_output(out);
    for (std::size_t written = 0; written < out.held && !out.failed;) {
        const ssize_t done =
            out.write(out.write_fd, out.block.data() + written, out.held - written);
        if (done > 0) {
            written += static_cast<std::size_t>(done);
        } else if (done == 0 || !write_again(out.write_fd)) {
            // A write that takes nothing would take nothing again: that end is broken.
            out.error = done == 0 ? EIO : errno;
            out.failed = true;
        }
    }
    out.held = 0;
    return !out.failed;
}

bool close_output(output_end& out)
{
    const bool written = flush(out);
    if (out.own_description)
        close(out.write_fd);
    out.own_description = false;
    // Linux has closed the descriptor even when close fails, so it is never tried again.
    if (close(out.fd) != 0 && written) {
        out.error = errno;
        out.failed = true;
    }
    return !out.failed;
}

std::size_t detail::put_visible_asking(output_end& out, std::string_view text)
{
    // Through a pipe or into a file every byte is the program's plain output, counted as bytes.
    if (!on_terminal(out))
        return put(out, text);
    // On a terminal, in the columns Unicode's data gives (0, 1 or 2), each character as it is,
    // but these escaped (see put_escape): the C0 controls, DEL and the tab; the C1 controls,
    // U+2028, U+2029, the format characters and the other default-ignorable ones but the
    // joiners U+200C and U+200D (bidirectional controls, zero-width spaces, U+FEFF, the soft
    // hyphen, the Hangul fillers, U+034F); the code points unassigned in the width table's
    // Unicode (noncharacters among them) but those kept for future emoji and ideographs; a
    // variation selector that follows no character it can modify (it starts the text, or
    // follows a space, an escape or another selector); and each byte that is no part of valid
    // UTF-8.
    std::size_t columns = 0;
    std::size_t plain = 0;    // bytes at the start of `text` that are shown as they are
    bool after_base = false;  // nothing before the text for a selector to modify
    while (plain < text.size()) {
        const utf8_character c = decode_utf8(text.substr(plain));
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
