// Arbitrary bytes as the vendor file, through loading, marking and the opening listing, shown
// on a terminal: no byte of the file may reach it as anything but a visible character, and
// what the loader notes agrees with what it stores.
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

#include <sys/mman.h>
#include <unistd.h>

#include "console_widths.h"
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

// A too-long field is quoted whole, over its limit, and counts the characters its limit holds:
// at most one for each byte of it, and enough that one more of four bytes would not fit.
bool counts_its_field(const finding& found)
{
    const bool name = found.kind == finding_kind::name_too_long;
    if (!name && found.kind != finding_kind::item_too_long)
        return true;
    const auto limit = static_cast<std::int32_t>(name ? NAME_LIMIT : ITEM_LIMIT);
    return found.bytes > limit && std::cmp_equal(found.text.size(), found.bytes) &&
           found.characters <= limit && found.characters * 4 > limit - 4;
}

// The loading findings come in line order; a line is stored exactly when nothing skips it,
// and so is every line a finding about a record names; the lines skipped are counted; a
// finding that ends loading comes at most once, last; a too-long field is counted as it is.
void check_loading(const loaded_file& loaded, std::span<const line_number> stored)
{
    line_number last = 0;
    line_number last_skipped = 0;
    line_number skipped = 0;
    for (const finding& found : findings) {
        const auto times_stored = std::ranges::count(stored, found.line);
        if (found.line < last || (skips_its_line(found.kind) && times_stored != 0) ||
            (is_about_a_record(found.kind) && times_stored != 1) ||
            (ends_loading(found.kind) && &found != &findings.back()) || !counts_its_field(found))
            std::abort();
        if (skips_its_line(found.kind) && found.line != last_skipped) {
            ++skipped;
            last_skipped = found.line;
        }
        last = found.line;
    }
    if (skipped != loaded.skipped || !std::ranges::is_sorted(stored))
        std::abort();
}

// The notes about the whole file agree with its bytes: UTF-16 is said of line 1 of a file
// with a NUL or a UTF-16 byte order mark, a stray carriage return of a file that has one, and
// bytes that are not UTF-8, once, of a file that has a byte past ASCII.
void check_file_notes(std::string_view file)
{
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
    if (lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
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

std::string shown;

ssize_t show(int /*fd*/, const void* from, std::size_t size)
{
    shown.append(static_cast<const char*>(from), size);
    return static_cast<ssize_t>(size);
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
void check_shown()
{
    static const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    if (!utf8)
        std::abort();
    std::string_view rest = shown;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static console io;
    static output_end err;
    start_console(io, -1, -1, ::read, show);
    start_output(err, -1, show);
    io.out.shown_on = screen::terminal;
    err.shown_on = screen::terminal;
    shown.clear();
    market_day day{.io = io, .err = err};
    const int fd = memfd_create("vendors", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    hold_vendor_file(day.file, fd);
    list_offer(day);
    check_table(day.loaded.count);
    check_findings(fd, day, {reinterpret_cast<const char*>(data), size});
    (void)flush(io.out);
    (void)flush(err);
    check_shown();
    return 0;
}
