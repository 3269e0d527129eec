// Arbitrary bytes as the vendor file, through loading, marking and the opening listing, shown
// on a terminal: no byte of the file may reach it as anything but a visible character, every
// note fits in 100 columns, --check says what the day says, and what the loader notes agrees
// with what it stores.
#include <algorithm>
#include <array>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "console_widths.h"
#include "notes.h"
#include "vendorInfo.h"
#include "vendor_file.h"
#include "vendor_table.h"

namespace {

// Every loaded record is terminated inside its fields and marked exactly when it clashes.
void check_table(int count)
{
    if (count < 0 || count > MAX_VENDORS)
        std::abort();
    const auto loaded = std::span(vendors).first(static_cast<std::size_t>(count));
    for (const vendor_info& v : loaded) {
        if (field_text(v.name).size() >= v.name.size() ||
            field_text(v.item).size() >= v.item.size())
            std::abort();
        bool clashes = false;
        for (const vendor_info& other : loaded) {
            if (&other != &v && (field_text(other.name) == field_text(v.name) ||
                                 field_text(other.item) == field_text(v.item)))
                clashes = true;
        }
        if (v.duplicate != (clashes ? 1 : 0) || v.income != 0)
            std::abort();
    }
}

// What the loader and the marking said, in the order they said it.
std::vector<finding> findings;

void keep(void* /*context*/, const finding& found)
{
    findings.push_back(found);
}

bool skips_its_line(finding_kind kind)
{
    return effect_of(kind) == finding_effect::skipped;
}

bool ends_loading(finding_kind kind)
{
    return effect_of(kind) == finding_effect::rest_not_read;
}

bool is_about_a_record(finding_kind kind)
{
    return effect_of(kind) == finding_effect::taken;
}

// A too-long field is handed over whole, over its limit.
bool measures_its_field(const finding& found)
{
    const bool name = found.kind == finding_kind::name_too_long;
    if (!name && found.kind != finding_kind::item_too_long)
        return true;
    const auto limit = static_cast<std::int64_t>(name ? NAME_LIMIT : ITEM_LIMIT);
    return found.bytes > limit && std::cmp_equal(found.text.size(), found.bytes);
}

bool is_fault_of_the_line(finding_kind kind)
{
    return kind == finding_kind::carriage_return || kind == finding_kind::separator ||
           kind == finding_kind::heading_row;
}

bool is_of_the_bytes(finding_kind kind)
{
    return kind == finding_kind::nul_byte || kind == finding_kind::not_utf8;
}

// A fault of the whole line is the one finding of its line, but for those about its bytes.
void check_faults()
{
    for (const finding& found : findings) {
        if (!is_fault_of_the_line(found.kind))
            continue;
        for (const finding& other : findings) {
            if (&other != &found && other.line == found.line && !is_of_the_bytes(other.kind) &&
                effect_of(other.kind) != finding_effect::rest_not_read)
                std::abort();
        }
    }
}

// The loading findings come in line order; a line is stored exactly when nothing says it is
// skipped, and so is every line a finding about a record names; a finding whose kind skips its
// line says so; the lines skipped are counted; a finding that ends loading comes at most once,
// last; a too-long field is handed over as it is.
void check_loading(const loaded_file& loaded, std::span<const line_number> stored)
{
    line_number last = 0;
    line_number last_skipped = 0;
    line_number skipped = 0;
    for (const finding& found : findings) {
        const auto times_stored = std::ranges::count(stored, found.line);
        if (found.line < last || (found.line_skipped && times_stored != 0) ||
            (skips_its_line(found.kind) && !found.line_skipped) ||
            (is_about_a_record(found.kind) && times_stored != 1) ||
            (ends_loading(found.kind) && &found != &findings.back()) || !measures_its_field(found))
            std::abort();
        if (found.line_skipped && found.line != last_skipped) {
            ++skipped;
            last_skipped = found.line;
        }
        last = found.line;
    }
    if (skipped != loaded.skipped || !std::ranges::is_sorted(stored))
        std::abort();
    check_faults();
}

// The first line of `file` that holds anything but spaces and line ends, counted from 1.
line_number first_not_blank(std::string_view file)
{
    line_number line = 1;
    for (const char c : file) {
        if (c != ' ' && c != '\r' && c != '\n')
            return line;
        line += c == '\n' ? 1 : 0;
    }
    return 0;
}

// The notes about the whole file agree with its bytes: UTF-16 is said of line 1 of a file
// with a NUL or a UTF-16 byte order mark, a stray carriage return of a file that has one,
// bytes that are not UTF-8, once, of a file that has a byte past ASCII, and a heading row of
// its first line that is not blank, once.
void check_file_notes(std::string_view file)
{
    const std::string_view text = file.starts_with("\xef\xbb\xbf") ? file.substr(3) : file;
    if (std::ranges::count_if(findings, [&](const finding& found) {
            return found.kind == finding_kind::heading_row && found.line != first_not_blank(text);
        }) != 0)
        std::abort();
    const bool has_cr = file.find('\r') != std::string_view::npos;
    const bool past_ascii =
        std::ranges::any_of(file, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    const bool utf16_ok = file.find('\0') != std::string_view::npos ||
                          file.starts_with("\xff\xfe") || file.starts_with("\xfe\xff");
    std::size_t not_utf8 = 0;
    for (const finding& found : findings) {
        not_utf8 += found.kind == finding_kind::not_utf8 ? 1 : 0;
        if ((found.kind == finding_kind::carriage_return && !has_cr) ||
            (found.kind == finding_kind::not_utf8 && !past_ascii) ||
            (found.kind == finding_kind::utf16_file && (!utf16_ok || found.line != 1)))
            std::abort();
    }
    if (not_utf8 > 1)
        std::abort();
}

// The file read again apart from the day, its findings kept and checked; each clash that the
// marking then reports names another stored line.
void check_findings(int fd, const market_day& day, std::string_view file)
{
    std::array<vendor_info, MAX_VENDORS> table{};
    std::array<char, LINE_READ_SIZE> buffer{};
    findings.clear();
    const finding_sink sink{keep, nullptr};
    const loaded_file loaded = load_vendors({fd, ::read}, buffer, table, sink);
    const auto stored = std::span(loaded.line_of).first(static_cast<std::size_t>(loaded.count));
    if (loaded.count != day.loaded.count)
        std::abort();
    check_loading(loaded, stored);
    check_file_notes(file);
    const std::size_t loading = findings.size();
    mark_duplicates(std::span(table).first(stored.size()));
    note_duplicates(std::span(table).first(stored.size()), stored, sink);
    for (std::size_t at = loading; at < findings.size(); ++at) {
        if (findings[at].line == findings[at].other_line ||
            std::ranges::count(stored, findings[at].other_line) != 1)
            std::abort();
    }
}

// What reached each terminal: the day's standard output and error, then --check's.
enum shown_on : std::uint8_t { day_out, day_err, check_out, check_err, ends };
std::array<std::string, ends> shown;

// Writes to the terminal `-fd - 1`.
ssize_t show(int fd, const void* from, std::size_t size)
{
    shown.at(static_cast<std::size_t>(-fd - 1)).append(static_cast<const char*>(from), size);
    return static_cast<ssize_t>(size);
}

void start_shown(output_end& out, shown_on end)
{
    start_output(out, -static_cast<int>(end) - 1, show);
    out.shown_on = screen::terminal;
    shown.at(end).clear();
}

// How the width table sorts `c`: nullptr for a character of one column.
const char_range* range_of(char32_t c)
{
    const auto* const after =
        std::upper_bound(CHAR_RANGES.begin(), CHAR_RANGES.end(), c,
                         [](char32_t code, const char_range& range) { return code < range.first; });
    return after == CHAR_RANGES.begin() || std::prev(after)->last < c ? nullptr : std::prev(after);
}

bool is_kind(const char_range* range, char_kind kind)
{
    return range != nullptr && range->kind == kind;
}

// What the terminal was given is valid UTF-8 (as the C library reads it) whose only controls
// are the line ends and the program's own colour sequences, and which holds none of the
// characters that act on a line or are drawn as nothing: no character the table escapes, and
// no variation selector where it modifies nothing (at the start of a line or of a coloured
// text, after a space or after another selector).
void check_shown(std::string_view rest)
{
    std::mbstate_t state{};
    bool after_base = false;
    while (!rest.empty()) {
        if (rest.starts_with("\033[31m") || rest.starts_with("\033[m")) {
            rest.remove_prefix(rest.find('m') + 1);
            after_base = false;
            continue;
        }
        wchar_t c = 0;
        const std::size_t length = std::mbrtowc(&c, rest.data(), rest.size(), &state);
        if (length == 0 || length > rest.size())
            std::abort();
        const auto code = static_cast<char32_t>(c);
        const char_range* const range = range_of(code);
        const bool selector = is_kind(range, char_kind::selector);
        if (c != '\n' && (std::iswcntrl(static_cast<wint_t>(c)) != 0 ||
                          is_kind(range, char_kind::escaped) || (selector && !after_base)))
            std::abort();
        after_base =
            c != '\n' && !selector && std::find(SPACES.begin(), SPACES.end(), code) == SPACES.end();
        rest.remove_prefix(length);
    }
}

// The columns that `line`, as a terminal was given it, takes there.
std::size_t columns_of(std::string_view line)
{
    std::size_t columns = 0;
    std::mbstate_t state{};
    while (!line.empty()) {
        wchar_t c = 0;
        const std::size_t length = std::mbrtowc(&c, line.data(), line.size(), &state);
        const char_range* const range = range_of(static_cast<char32_t>(c));
        columns += is_kind(range, char_kind::wide) ? 2
                   : is_kind(range, char_kind::zero_width) || is_kind(range, char_kind::selector)
                       ? 0
                       : 1;
        line.remove_prefix(length);
    }
    return columns;
}

// A file name of 12 columns, the longest for which a note fits in 100.
constexpr std::string_view FILE_NAME = "vendors1.txt";

// Each note of `text`, a line that starts with the file's name, fits in 100 columns.
void check_widths(std::string_view text)
{
    constexpr std::size_t note_width = 100;
    while (!text.empty()) {
        const std::string_view line = text.substr(0, text.find('\n'));
        if (line.starts_with(FILE_NAME) && columns_of(line) > note_width)
            std::abort();
        text.remove_prefix(std::min(text.size(), line.size() + 1));
    }
}

// --check on the same file prints the notes that the day wrote on standard error, then its
// count line, and its status says whether there were notes.
void check_check_mode()
{
    static output_end out;
    static output_end err;
    start_shown(out, check_out);
    start_shown(err, check_err);
    held_file file;
    const int status = check_vendor_file(out, err, file, FILE_NAME.data());
    (void)flush(out);
    (void)flush(err);
    const std::string_view notes = shown[day_err];
    const std::string_view checked = shown[check_out];
    if (status != (notes.empty() ? 0 : 1) || !checked.starts_with(notes) ||
        !shown[check_err].empty() || std::ranges::count(checked.substr(notes.size()), '\n') != 1)
        std::abort();
}

// The folder of the fuzzer's own where the file it makes is named FILE_NAME; both are
// removed when the fuzzer exits.
std::array<char, 32> scratch{"/tmp/vendor_file_fuzz.XXXXXX"};

void remove_scratch_folder()
{
    (void)unlink(FILE_NAME.data());
    (void)rmdir(scratch.data());
}

bool enter_scratch_folder()
{
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && mkdtemp(scratch.data()) != nullptr &&
           chdir(scratch.data()) == 0 && std::atexit(remove_scratch_folder) == 0;
}

void write_file(const std::uint8_t* data, std::size_t size)
{
    const int fd = open(FILE_NAME.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool in_scratch = enter_scratch_folder();
    static console io;
    static output_end err;
    if (!in_scratch)
        std::abort();
    write_file(data, size);
    start_console(io, -1, -1, ::read, show);
    start_shown(io.out, day_out);
    start_shown(err, day_err);
    market_day day{.io = io, .err = err, .given_name = FILE_NAME.data()};
    const opened_file opened = open_vendor_file(FILE_NAME.data());
    if (opened.fd < 0)
        std::abort();
    hold_vendor_file(day.file, opened.fd);
    (void)list_offer(day);
    check_table(day.loaded.count);
    const int fd = open(FILE_NAME.data(), O_RDONLY | O_CLOEXEC);
    check_findings(fd, day, {reinterpret_cast<const char*>(data), size});
    close(fd);
    (void)flush(io.out);
    (void)flush(err);
    check_shown(shown[day_out]);
    check_shown(shown[day_err]);
    check_widths(shown[day_err]);
    check_check_mode();
    return 0;
}
