// The vendor file's reader: opens, holds and reads the file, and notes what it does not take.
#include "vendor_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "interruption.h"
#include "utf8.h"
#include "vendor_line.h"

namespace {

// The UTF-8 byte order mark, which some editors write at the start of a file.
constexpr std::string_view BYTE_ORDER_MARK = "\xef\xbb\xbf";

// Bytes asked for by one read of the vendor file: a page, as stdio reads a file, whatever
// the file is (a FIFO or /proc has no length to size the line buffer by), so a huge file
// costs one page of memory.
constexpr std::size_t FILE_BLOCK_SIZE = 4096;

// The vendor file as it is read: a block of it at a time, in a block of its own, as a C
// stream holds one.
struct file_reader {
    vendor_source source;
    std::array<char, FILE_BLOCK_SIZE> block{};
    std::size_t next = 0;  // first byte of block not yet taken
    std::size_t end = 0;   // one past the last byte read into block
    // Bytes that reads may still take from the file.
    std::uint64_t may_read = std::numeric_limits<std::uint64_t>::max();
    bool ended = false;  // the end was found, or a read failed: nothing more is read
    int error = 0;       // errno of the read that failed
};

// Reads the next block of the file, once every byte read is taken; false at the end of the
// file, once a read has failed, or once `may_read` bytes are read (a read of 0 bytes finds the
// end). An interrupted read is tried again. Every read of the file is made here.
bool fill(file_reader& in)
{
    while (!in.ended) {
        const ssize_t got = in.source.read(
            in.source.fd, in.block.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(in.may_read, in.block.size())));
        if (got > 0) {
            in.next = 0;
            in.end = static_cast<std::size_t>(got);
            in.may_read -= in.end;
            return true;
        }
        in.ended = got == 0 || errno != EINTR;
        in.error = got < 0 && in.ended ? errno : 0;
    }
    return false;
}

// Hands `take` the bytes of the file in turn until it refuses one (which is consumed too),
// `most` are taken, the file ends or a read fails.
template <typename Take> void scan(file_reader& in, std::uint64_t most, Take take)
{
    for (std::uint64_t taken = 0; taken < most; ++taken) {
        if ((in.next == in.end && !fill(in)) || !take(in.block[in.next++]))
            return;
    }
}

// The findings about one line, handed on as they are made, and whether one skips the line.
struct line_notes {
    const finding_sink& sink;
    line_number line;
    bool& not_utf8_noted;  // of the whole file: one line says it
    bool& before_first;    // of the whole file: no line but blank ones came before this one
    bool skipped = false;
    // A fault of the whole line, handed over once the line is read, in place of the findings
    // about its length and its fields.
    finding fault{.kind = finding_kind::carriage_return};
    bool faulted = false;
};

void report(const finding_sink& sink, const finding& found)
{
    if (sink.take != nullptr)
        sink.take(sink.context, found);
}

// Takes a finding about the line: it skips the line if its kind does, and is handed over
// unless a fault of the whole line stands for it. What the line's bytes are (a NUL, not UTF-8)
// is said all the same.
void note(line_notes& notes, finding found)
{
    found.line = notes.line;
    found.line_skipped = effect_of(found.kind) == finding_effect::skipped;
    notes.skipped = notes.skipped || found.line_skipped;
    const bool of_the_bytes =
        found.kind == finding_kind::nul_byte || found.kind == finding_kind::not_utf8;
    if (!notes.faulted || of_the_bytes)
        report(notes.sink, found);
}

// Hands over the fault of the whole line, if it has one, once what the line does is known.
void note_fault(line_notes& notes)
{
    notes.fault.line = notes.line;
    notes.fault.line_skipped = notes.skipped;
    if (notes.faulted)
        report(notes.sink, notes.fault);
}

// A byte order mark of UTF-16, or a NUL at every other byte of `first` and none between, as
// UTF-16 writes the characters of ASCII, line ends included (0A 00 little-endian, 00 0A
// big-endian). `first` is what the file's first read gave, up to one line's read: a UTF-8
// file has no NUL there, or a stray one that breaks the pattern at once.
bool looks_like_utf16(std::string_view first)
{
    if (first.starts_with("\xff\xfe") || first.starts_with("\xfe\xff"))
        return true;
    const auto nul_every_other = [first](std::size_t at_nul) {
        for (std::size_t at = 0; at < first.size(); ++at) {
            if ((first[at] == '\0') != (at % 2 == at_nul))
                return false;
        }
        return true;
    };
    return first.size() >= 2 && (nul_every_other(0) || nul_every_other(1));
}

// What a number field that is not plain holds that its note names: digits of another script,
// which the reading of 0 to 9 does not take, or else a fraction.
finding_hint number_hint(std::string_view text)
{
    for (std::string_view rest = text; !rest.empty();) {
        const utf8_character c = decode_utf8(rest);
        if (c.bytes > 1 && is_decimal_digit(c.code))
            return finding_hint::other_digits;
        rest.remove_prefix(std::max<std::size_t>(c.bytes, 1));
    }
    return has_fraction(text) ? finding_hint::decimal_point : finding_hint::none;
}

void copy_text(std::string_view text, std::span<char> field)
{
    std::copy(text.begin(), text.end(), field.begin());
    field[text.size()] = '\0';
}

// Reads number field `which` of a stored line, noting what the reading did to it; `body` is
// the line without its line end, which is no part of what the note shows.
std::int32_t take_number(std::string_view field, number_field which, std::string_view body,
                         line_notes& notes)
{
    const std::int32_t value = read_number(field);
    const std::string_view text(field.begin(), std::min(field.end(), body.end()));
    if (text.empty())
        note(notes, {.kind = finding_kind::empty_number, .number = which});
    else if (!is_plain_number(text))
        note(notes, {.kind = finding_kind::not_plain_number,
                     .text = text,
                     .number = which,
                     .value = value,
                     .hint = number_hint(text)});
    else if (value < 0)
        note(notes, {.kind = finding_kind::negative_number, .number = which, .value = value});
    return value;
}

// Notes `field` as a finding of `kind` when it holds more than `limit` bytes, and says whether
// it does.
bool note_too_long(std::string_view field, std::size_t limit, finding_kind kind, line_notes& notes)
{
    if (field.size() <= limit)
        return false;
    note(notes, {.kind = kind, .text = field, .bytes = static_cast<std::int64_t>(field.size())});
    return true;
}

// Notes a line too long to read, of `bytes` bytes, which starts with `read`.
void note_long_line(std::string_view read, std::int64_t bytes, bool by_its_cr, line_notes& notes)
{
    // A name or an item over its limit that `read` holds whole is what makes the line long:
    // the note is theirs. Else the note is of the line's length, with the hint when it would
    // fit but for the carriage return before its newline (`by_its_cr`).
    const std::string_view text = field_text(read);
    // A space ends every field before it; the one it does not end may go on past the read.
    const std::string_view whole(text.data(), text.find_last_of(' ') + 1);
    std::array<std::string_view, FIELD_COUNT> fields{};
    (void)split_fields(whole, fields);
    const bool name = note_too_long(fields[0], NAME_LIMIT, finding_kind::name_too_long, notes);
    const bool item = note_too_long(fields[1], ITEM_LIMIT, finding_kind::item_too_long, notes);
    if (!name && !item)
        note(notes, {.kind = finding_kind::line_too_long,
                     .bytes = bytes,
                     .hint = by_its_cr ? finding_hint::fits_but_for_cr : finding_hint::none});
}

// What is seen of a line in all its bytes, however long it is, before its fields are read.
struct whole_line {
    stray_cr cr{};
    heading_watch heading{};
    bool watch_heading = false;  // it may be a heading: no line but blank ones came before
    std::int64_t bytes = 0;      // of the line, before its newline
    bool ends_in_newline = false;
};

// Reads the rest of a line whose first LINE_LIMIT bytes were read, to its newline, `line`
// watching its bytes: so no piece of it passes for a line of its own.
void read_rest_of_line(file_reader& in, whole_line& line)
{
    // A block at a time, as memchr finds the newline, not a byte at a time as scan hands them:
    // a line of a gigabyte costs a fraction of an instruction a byte.
    while (!line.ends_in_newline && (in.next < in.end || fill(in))) {
        const std::string_view held(in.block.data() + in.next, in.end - in.next);
        const std::size_t length = std::min(held.find('\n'), held.size());
        line.ends_in_newline = length < held.size();
        const std::string_view bytes(held.data(), length);
        line.cr.see(bytes);
        if (line.watch_heading)
            line.heading.see(bytes);
        line.bytes += static_cast<std::int64_t>(length);
        in.next += line.ends_in_newline ? length + 1 : length;
    }
}

// The fault that makes the whole of a line wrong, whose text (the first LINE_LIMIT bytes when
// it is longer) without its line end is `body`: the first of a carriage return that ends no
// line, a tab, a heading row, semicolons or commas where the spaces should be, and a space
// that is not the plain one. False when it has none.
bool find_fault(const whole_line& line, std::string_view body, finding& fault)
{
    std::array<std::string_view, FIELD_COUNT> fields{};
    const auto splits = [&](char separator) {
        return body.find(separator) != std::string_view::npos &&
               split_fields(body, fields) < FIELD_COUNT &&
               split_fields(body, fields, separator) >= FIELD_COUNT;
    };
    const char32_t space = unicode_space_in(body);
    if (line.cr.found)
        fault = {.kind = finding_kind::carriage_return,
                 .hint = line.cr.after_cr && !line.ends_in_newline ? finding_hint::cr_line_ends
                                                                   : finding_hint::none};
    else if (body.find('\t') != std::string_view::npos)
        fault = {.kind = finding_kind::separator, .hint = finding_hint::tab};
    else if (line.watch_heading && line.heading.is_heading())
        fault = {.kind = finding_kind::heading_row};
    else if (splits(';'))
        fault = {.kind = finding_kind::separator, .hint = finding_hint::semicolons};
    else if (splits(','))
        fault = {.kind = finding_kind::separator, .hint = finding_hint::commas};
    else if (space != 0)
        fault = {.kind = finding_kind::separator,
                 .value = static_cast<std::int32_t>(space),
                 .hint = finding_hint::unicode_space};
    else
        return false;
    return true;
}

// Notes a line of `count` fields, more than four, and what follows the fourth, `price`. A stock
// that is no plain number before two fields that are tells of a space inside a name or an item.
void note_extra_fields(std::string_view body, std::string_view stock, std::string_view price,
                       std::size_t count, line_notes& notes)
{
    std::string_view rest = body;
    const std::string_view last = take_last_field(rest);
    const bool spaced =
        !is_plain_number(stock) && is_plain_number(take_last_field(rest)) && is_plain_number(last);
    // What follows the price, without the spaces around it.
    std::string_view ignored = body;
    ignored.remove_prefix(static_cast<std::size_t>(price.end() - body.begin()));
    ignored.remove_prefix(ignored.find_first_not_of(' '));
    ignored.remove_suffix(ignored.size() - (ignored.find_last_not_of(' ') + 1));
    note(notes, {.kind = finding_kind::too_many_fields,
                 .text = ignored,
                 .fields = static_cast<std::int32_t>(count),
                 .hint = spaced ? finding_hint::space_in_field : finding_hint::none});
}

// Stores the four fields of a line in `record`, noting what storing them does; `body` is the
// line without its line end, which holds `count` fields.
void store_record(const std::array<std::string_view, FIELD_COUNT>& fields, std::string_view body,
                  std::size_t count, vendor_info& record, line_notes& notes)
{
    record = vendor_info{};
    copy_text(fields[0], record.name);
    copy_text(fields[1], record.item);
    if (has_capitals(fields[1]))
        note(notes, {.kind = finding_kind::capital_item, .text = fields[1]});
    record.inventory = take_number(fields[2], number_field::stock, body, notes);
    record.price = take_number(fields[3], number_field::price, body, notes);
    if (count > FIELD_COUNT)
        note_extra_fields(body, fields[2], fields[3], count, notes);
}

// Reads the rest of the line whose first bytes are `read`, if it is longer, and notes what is
// found of it as a whole, before its fields: a fault of the whole line, which then stands for
// its other findings, and a length past the limit. A line that a failed read cuts short gets
// no note.
void note_whole_line(file_reader& in, std::string_view read, line_notes& notes)
{
    whole_line line{.watch_heading = notes.before_first,
                    .bytes = static_cast<std::int64_t>(read.size()),
                    .ends_in_newline = read.ends_with('\n')};
    const std::string_view text = field_text(read);
    line.cr.see({read.data(), read.size() - (line.ends_in_newline ? 1 : 0)});
    for (const char c : line.watch_heading ? text : std::string_view{})
        line.heading.see(c);
    // A NUL ends the line's text: what follows it is no part of a heading.
    line.watch_heading = line.watch_heading && text.size() == read.size();
    const bool longer = read.size() == LINE_LIMIT && !line.ends_in_newline;
    if (longer)
        read_rest_of_line(in, line);
    if (in.error != 0)
        return;
    // A line that a NUL cuts to nothing is no blank line: it has lost its fields.
    notes.before_first =
        notes.before_first && line.heading.fields == 0 && text.size() == read.size();
    notes.faulted = find_fault(line, without_line_end(text), notes.fault);
    // A line of exactly one read's size ending in a CR fits but for that CR.
    const bool by_its_cr = line.cr.after_cr && line.bytes == std::int64_t{LINE_READ_SIZE};
    if (longer && line.bytes > std::int64_t{LINE_LIMIT})
        note_long_line(read, line.bytes, by_its_cr, notes);
}

// Reads bytes of a line into `line` after the `stored` it holds, to its newline and to
// LINE_LIMIT bytes in all; returns the bytes it then holds.
std::size_t read_into(file_reader& in, std::span<char, LINE_READ_SIZE> line, std::size_t stored)
{
    scan(in, LINE_LIMIT - stored, [&](char c) {
        line[stored++] = c;
        return c != '\n';
    });
    return stored;
}

// Skips the byte order mark that may start the first line, of which `line` holds `stored`
// bytes: it marks the encoding and is no part of the line, whose 49 bytes start after it.
// Returns the bytes of the line then held.
std::size_t skip_byte_order_mark(file_reader& in, std::span<char, LINE_READ_SIZE> line,
                                 std::size_t stored)
{
    const std::string_view first(line.data(), stored);
    if (!first.starts_with(BYTE_ORDER_MARK))
        return stored;
    const bool whole = first.ends_with('\n');
    std::copy(first.begin() + BYTE_ORDER_MARK.size(), first.end(), line.begin());
    stored -= BYTE_ORDER_MARK.size();
    return whole ? stored : read_into(in, line, stored);
}

// Reads the next line as one read of LINE_READ_SIZE bytes takes it, and notes what is found of
// it as a whole; nothing when no line came (the end of the file, or a failed read).
std::string_view read_line(file_reader& in, std::span<char, LINE_READ_SIZE> line, line_notes& notes)
{
    // At most LINE_LIMIT bytes, the newline kept when it fits, so that it stays attached to the
    // last field; a longer line is read to its end, and is no line to take.
    std::size_t stored = read_into(in, line, 0);
    if (notes.line == 1 && in.error == 0)
        stored = skip_byte_order_mark(in, line, stored);
    const std::string_view read(line.data(), stored);
    if (read.empty() || in.error != 0)
        return {};
    note_whole_line(in, read, notes);
    return in.error == 0 ? read : std::string_view{};
}

// The format's rules over a line that one read holds: stores it in `record` unless a finding
// skips it, and notes what it finds, in the order of the line's fields. True when stored.
bool take_line(std::string_view read, vendor_info& record, line_notes& notes)
{
    // A NUL read from the file ends the line's text, as it ends a C string.
    const std::string_view text = field_text(read);
    const bool cut = text.size() < read.size();
    if (cut)
        note(notes, {.kind = finding_kind::nul_byte, .characters = characters_in(text)});
    if (!notes.not_utf8_noted && !is_utf8(text)) {
        notes.not_utf8_noted = true;
        note(notes, {.kind = finding_kind::not_utf8});
    }
    // A blank line says nothing; one that a NUL cuts to nothing has lost its fields.
    const std::string_view body = without_line_end(text);
    if (!cut && body.find_first_not_of(' ') == std::string_view::npos)
        return false;
    std::array<std::string_view, FIELD_COUNT> fields;
    const std::size_t count = split_fields(body, fields);
    if (split_fields(text, fields) < FIELD_COUNT) {
        note(notes,
             {.kind = finding_kind::too_few_fields, .fields = static_cast<std::int32_t>(count)});
        return false;
    }
    (void)note_too_long(fields[0], NAME_LIMIT, finding_kind::name_too_long, notes);
    (void)note_too_long(fields[1], ITEM_LIMIT, finding_kind::item_too_long, notes);
    if (!notes.skipped)
        store_record(fields, body, count, record, notes);
    return !notes.skipped;
}

// After the 20th vendor: looks at no more than one line's bytes to tell whether the file goes
// on at line `next` or later, and notes where it does. Spaces and line ends alone are no more.
void note_rest(file_reader& in, line_number next, const finding_sink& sink)
{
    in.may_read = LINE_READ_SIZE;
    line_number line = next;
    bool more = false;
    scan(in, LINE_READ_SIZE, [&](char c) {
        line += c == '\n' ? 1 : 0;
        more = c != ' ' && c != '\r' && c != '\n';
        return !more;
    });
    if (more)
        report(sink, {.kind = finding_kind::rest_not_read, .line = line});
}

// Notes each clash of record `at`: with the earliest other record that sells its item, and
// with the earliest other that has its name; `line_of` holds the line of each record.
void note_clashes(std::span<const vendor_info> loaded, std::size_t at,
                  std::span<const line_number> line_of, const finding_sink& sink)
{
    const vendor_info& record = loaded[at];
    std::size_t item = at;
    std::size_t name = at;
    for (std::size_t other = loaded.size(); other-- > 0;) {
        if (other != at && field_text(loaded[other].item) == field_text(record.item))
            item = other;
        if (other != at && field_text(loaded[other].name) == field_text(record.name))
            name = other;
    }
    if (item != at)
        report(sink, {.kind = finding_kind::duplicate_item,
                      .line = line_of[at],
                      .text = field_text(record.item),
                      .other_line = line_of[item]});
    if (name != at)
        report(sink, {.kind = finding_kind::duplicate_name,
                      .line = line_of[at],
                      .text = field_text(record.name),
                      .other_line = line_of[name]});
}

}  // namespace

std::size_t line_buffer_size(int fd)
{
    // Only a regular file has a length: the offsets of a directory or a device are no size.
    struct stat status {};
    fstat(fd, &status);  // a failure leaves the status zero: no regular file
    if (!S_ISREG(status.st_mode) || status.st_size <= static_cast<off_t>(LINE_READ_SIZE))
        return LINE_READ_SIZE;
    // A length past what a 32-bit machine can address asks for all of it; that allocation
    // fails, and the day goes on through a buffer of one read.
    return static_cast<std::size_t>(std::min<std::uintmax_t>(
        static_cast<std::uintmax_t>(status.st_size), std::numeric_limits<std::size_t>::max()));
}

loaded_file load_vendors(vendor_source file, std::span<char> line_buffer,
                         std::span<vendor_info, MAX_VENDORS> table, finding_sink sink)
{
    loaded_file loaded;
    if (line_buffer.size() < LINE_READ_SIZE)
        return loaded;
    file_reader in{.source = file};
    // The file's first read tells UTF-16 (noted), which holds no line to take; the lines are
    // read from the block it filled.
    if (fill(in) && looks_like_utf16({in.block.data(), std::min(in.end, LINE_READ_SIZE)})) {
        report(sink, {.kind = finding_kind::utf16_file, .line = 1});
        return loaded;
    }
    // Each line is read into the line buffer, as fgets reads one.
    const std::span<char, LINE_READ_SIZE> line = line_buffer.first<LINE_READ_SIZE>();
    bool not_utf8_noted = false;
    bool before_first = true;
    line_number number = 1;
    for (; loaded.count < MAX_VENDORS; ++number) {
        line_notes notes{.sink = sink,
                         .line = number,
                         .not_utf8_noted = not_utf8_noted,
                         .before_first = before_first};
        const std::string_view read = read_line(in, line, notes);
        if (read.empty())
            break;
        auto& record = table[static_cast<std::size_t>(loaded.count)];
        if (!notes.skipped && take_line(read, record, notes))
            loaded.line_of[static_cast<std::size_t>(loaded.count++)] = number;
        note_fault(notes);
        loaded.skipped += notes.skipped ? 1 : 0;
    }
    if (loaded.count == MAX_VENDORS)
        note_rest(in, number, sink);
    loaded.error = in.error;
    return loaded;
}

void note_duplicates(std::span<const vendor_info> loaded, std::span<const line_number> line_of,
                     finding_sink sink)
{
    for (std::size_t at = 0; at < loaded.size(); ++at) {
        if (loaded[at].duplicate != 0)
            note_clashes(loaded, at, line_of, sink);
    }
}

void file_descriptor::reset(int opened)
{
    // The file is only read: a failed close loses nothing, and Linux has closed it either way.
    if (fd >= 0)
        ::close(fd);
    fd = opened;
}

opened_file open_vendor_file(const char* name)
{
    // A FIFO is waited for by its first read, where a signal can end the wait.
    const int fd = open_without_waiting(name, O_NOCTTY | O_CLOEXEC);
    return {fd, fd < 0 ? errno : 0};
}

void hold_vendor_file(held_file& file, int fd)
{
    file.fd.reset(fd);
    // malloc, not a zero-filled container: the buffer is only ever read into, so a huge
    // file's length costs address space, not memory.
    const std::size_t size = line_buffer_size(fd);
    file.allocated.reset(static_cast<char*>(std::malloc(size)));
    file.line_buffer =
        file.allocated ? std::span(file.allocated.get(), size) : std::span(file.one_read);
}

void release_vendor_file(held_file& file)
{
    file.fd.reset();
    file.allocated.reset();
}
