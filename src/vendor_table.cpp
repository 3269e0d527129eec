#include "vendor_table.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

std::array<vendor_info, MAX_VENDORS> vendors{};

namespace {

constexpr std::size_t FIELD_COUNT = 4;

enum class line_read : std::uint8_t { end, fits, too_long };

bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool fits_int32(std::int64_t value)
{
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// A request as search compares it with each record: its bytes and the terminator after them,
// and a mask that keeps just those bytes, each as two machine words. A record is then
// compared in a few instructions, whatever the request, without a call or a loop.
struct item_key {
    std::array<std::uint64_t, 2> text{};
    std::array<std::uint64_t, 2> mask{};
};
static_assert(sizeof(item_key::text) == sizeof(vendor_info::item));

// The key of `query`, which is shorter than an item field.
item_key key_of(std::string_view query)
{
    std::array<char, sizeof(item_key::text)> text{};
    std::array<unsigned char, sizeof(item_key::mask)> mask{};
    std::ranges::copy(query, text.begin());
    std::ranges::fill(std::span(mask).first(query.size() + 1), 0xff);
    item_key key;
    std::memcpy(key.text.data(), text.data(), text.size());
    std::memcpy(key.mask.data(), mask.data(), mask.size());
    return key;
}

// Whether `item` holds the request of `key`: the same bytes, then the terminator.
bool holds(const decltype(vendor_info::item)& item, const item_key& key)
{
    std::array<std::uint64_t, 2> words{};
    std::memcpy(words.data(), item.data(), item.size());
    return (((words[0] ^ key.text[0]) & key.mask[0]) | ((words[1] ^ key.text[1]) & key.mask[1])) ==
           0;
}

// Bytes asked for by one read of the vendor file, when the line buffer holds that many: a
// page, as stdio reads a file, so a huge file costs one page of memory.
constexpr std::size_t FILE_BLOCK_SIZE = 4096;

// The most bytes of a line that one read holds, before its NUL.
constexpr std::size_t LINE_LIMIT = LINE_READ_SIZE - 1;

constexpr std::size_t NAME_LIMIT = sizeof(vendor_info::name) - 1;
constexpr std::size_t ITEM_LIMIT = sizeof(vendor_info::item) - 1;

// The vendor file as it is read: a block of it at a time, in the line buffer.
struct file_reader {
    vendor_source source;
    std::span<char> block;
    std::size_t next = 0;  // first byte of block not yet taken
    std::size_t end = 0;   // one past the last byte read into block
    bool ended = false;    // the end was found, or a read failed: nothing more is read
    int error = 0;         // errno of the read that failed
};

// Makes sure an unread byte is at hand, reading at most `most` bytes when none is; false at
// the end of the file or once a read has failed. An interrupted read is tried again.
bool fill(file_reader& in, std::size_t most)
{
    if (in.next < in.end)
        return true;
    while (!in.ended) {
        const ssize_t got =
            in.source.read(in.source.fd, in.block.data(), std::min(most, in.block.size()));
        if (got > 0) {
            in.next = 0;
            in.end = static_cast<std::size_t>(got);
            return true;
        }
        in.ended = got == 0 || errno != EINTR;
        in.error = got < 0 && in.ended ? errno : 0;
    }
    return false;
}

// Consumes the rest of an over-long line with its newline, adding its bytes to `size`;
// `ends_in_cr` tells whether the last of them is a carriage return.
void skip_rest_of_line(file_reader& in, std::uint64_t& size, bool& ends_in_cr)
{
    while (fill(in, in.block.size())) {
        const char* from = in.block.data() + in.next;
        const std::size_t unread = in.end - in.next;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', unread));
        const auto taken = newline != nullptr ? static_cast<std::size_t>(newline - from) : unread;
        if (taken > 0)
            ends_in_cr = from[taken - 1] == '\r';
        size += taken;
        in.next += newline != nullptr ? taken + 1 : taken;
        if (newline != nullptr)
            return;
    }
}

// Reads the next line the way one 50-byte read does: at most 49 bytes, with the newline kept
// when it fits, so it stays attached to the last field. A longer line is left to
// skip_rest_of_line, so no piece of it passes for a line of its own. A line that a failed
// read cuts short is no line.
line_read read_vendor_line(file_reader& in, std::span<char, LINE_READ_SIZE> line,
                           std::size_t& stored)
{
    stored = 0;
    while (stored < LINE_LIMIT && fill(in, in.block.size())) {
        const char c = in.block[in.next++];
        line[stored++] = c;
        if (c == '\n')
            return line_read::fits;
    }
    if (in.error != 0 || stored == 0)
        return line_read::end;
    if (stored < LINE_LIMIT || !fill(in, in.block.size()))
        return in.error != 0 ? line_read::end : line_read::fits;
    if (in.block[in.next] != '\n')
        return line_read::too_long;
    ++in.next;
    return line_read::fits;
}

void report(const finding_sink& sink, const finding& found)
{
    if (sink.take != nullptr)
        sink.take(sink.context, found);
}

// The line without the newline that ends it and a carriage return before that.
std::string_view without_line_end(std::string_view line)
{
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// Fields are separated by runs of spaces alone; tabs and line ends belong to the fields.
// Returns how many of the four were found.
std::size_t split_fields(std::string_view line, std::array<std::string_view, FIELD_COUNT>& fields)
{
    std::size_t pos = 0;
    for (std::size_t found = 0; found < FIELD_COUNT; ++found) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos)
            return found;
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        fields[found] = std::string_view(line.data() + pos, end - pos);
        pos = end;
    }
    return FIELD_COUNT;
}

// A whole number as the file should give it: an optional sign and at least one digit, and
// nothing else, within 32 bits. It is the one form that reads as exactly what it says.
bool is_plain_number(std::string_view text)
{
    const bool plus = text.starts_with('+');
    std::string_view digits = text;
    if (plus || text.starts_with('-'))
        digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, is_digit))
        return false;
    // from_chars takes a minus sign, but no plus sign.
    const std::string_view number = plus ? digits : text;
    std::int32_t value = 0;
    return std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc{};
}

void copy_text(std::string_view text, std::span<char> field)
{
    std::copy(text.begin(), text.end(), field.begin());
    field[text.size()] = '\0';
}

// Reads field `index` of a stored line as a number, noting what the reading did to it; `body`
// is the line without its line end, which is no part of what the note shows.
std::int32_t take_number(std::string_view field, std::size_t index, std::string_view body,
                         line_number line, const finding_sink& sink)
{
    const std::int32_t value = read_number(field);
    const auto offset = static_cast<std::size_t>(field.data() - body.data());
    finding found{.kind = finding_kind::not_plain_number,
                  .line = line,
                  .text =
                      std::string_view(field.data(), std::min(field.size(), body.size() - offset)),
                  .field = index,
                  .value = value};
    if (!is_plain_number(found.text))
        report(sink, found);
    found.kind = finding_kind::negative_number;
    if (value < 0)
        report(sink, found);
    return value;
}

// Notes each of the name and the item that is longer than its field holds; true if both fit.
bool fields_fit(const std::array<std::string_view, FIELD_COUNT>& fields, line_number line,
                const finding_sink& sink)
{
    finding found{.kind = finding_kind::name_too_long, .line = line, .size = fields[0].size()};
    if (found.size > NAME_LIMIT)
        report(sink, found);
    found.kind = finding_kind::item_too_long;
    found.size = fields[1].size();
    if (found.size > ITEM_LIMIT)
        report(sink, found);
    return fields[0].size() <= NAME_LIMIT && fields[1].size() <= ITEM_LIMIT;
}

enum class line_use : std::uint8_t { stored, skipped, blank };

// The format's rules over one line that one read holds: what is stored in `record`, and
// what is noted about it, in the order of its fields.
line_use take_line(std::string_view read, line_number line, vendor_info& record,
                   const finding_sink& sink)
{
    // A NUL read from the file ends the line's text, as it ends a C string.
    const std::string_view text = field_text(read);
    if (text.size() < read.size())
        report(sink, {.kind = finding_kind::nul_byte, .line = line, .size = text.size()});
    const std::string_view body = without_line_end(text);
    if (body.find_first_not_of(' ') == std::string_view::npos)
        return line_use::blank;
    std::array<std::string_view, FIELD_COUNT> fields;
    if (split_fields(text, fields) < FIELD_COUNT) {
        report(sink, {.kind = finding_kind::too_few_fields,
                      .line = line,
                      .size = split_fields(body, fields),
                      .has_tabs = body.find('\t') != std::string_view::npos});
        return line_use::skipped;
    }
    if (!fields_fit(fields, line, sink))
        return line_use::skipped;
    record = vendor_info{};
    copy_text(fields[0], record.name);
    copy_text(fields[1], record.item);
    if (std::ranges::any_of(fields[1], [](char c) { return c >= 'A' && c <= 'Z'; }))
        report(sink, {.kind = finding_kind::capital_item, .line = line, .text = fields[1]});
    record.inventory = take_number(fields[2], 2, body, line, sink);
    record.price = take_number(fields[3], 3, body, line, sink);
    return line_use::stored;
}

// Consumes the rest of an over-long line whose first bytes were `read`, and notes it; false
// when a read failed on the way, and the line is no line.
bool skip_long_line(file_reader& in, std::string_view read, line_number line,
                    const finding_sink& sink)
{
    finding found{.kind = finding_kind::line_too_long, .line = line, .size = read.size()};
    bool ends_in_cr = read.ends_with('\r');
    skip_rest_of_line(in, found.size, ends_in_cr);
    found.line_end_counts = ends_in_cr && found.size - 1 <= LINE_LIMIT;
    if (in.error != 0)
        return false;
    report(sink, found);
    return true;
}

// After the 20th vendor: looks at no more than one line's bytes to tell whether the file goes
// on past line `last`, and notes where it does. Spaces and line ends alone are no more.
void note_rest(file_reader& in, line_number last, const finding_sink& sink)
{
    line_number line = last + 1;
    for (std::size_t looked = 0; looked < LINE_READ_SIZE && fill(in, LINE_READ_SIZE - looked);
         ++looked) {
        const char c = in.block[in.next++];
        if (c != ' ' && c != '\r' && c != '\n') {
            report(sink, {.kind = finding_kind::rest_not_read, .line = line});
            return;
        }
        line += c == '\n' ? 1 : 0;
    }
}

// For each record, the first other record that holds the same item, and the same name (or
// none: TABLE_SIZE). Every pair is compared once; the first clash found for a record is with
// the earliest other record, since the pairs come in the order of their first record.
constexpr auto TABLE_SIZE = static_cast<std::size_t>(MAX_VENDORS);

struct clashes {
    std::array<std::size_t, TABLE_SIZE> item;
    std::array<std::size_t, TABLE_SIZE> name;
};

// The text that `field` holds in each loaded record.
template <typename Field>
std::array<std::string_view, TABLE_SIZE> texts_of(std::span<const vendor_info> loaded,
                                                  Field vendor_info::*field)
{
    std::array<std::string_view, TABLE_SIZE> texts{};
    for (std::size_t at = 0; at < loaded.size(); ++at)
        texts[at] = field_text(loaded[at].*field);
    return texts;
}

clashes find_clashes(std::span<const vendor_info> loaded)
{
    clashes found{};
    found.item.fill(TABLE_SIZE);
    found.name.fill(TABLE_SIZE);
    const auto take = [](std::size_t& first, std::size_t other) {
        first = first == TABLE_SIZE ? other : first;
    };
    // Each text is measured once, not once per pair.
    const auto items = texts_of(loaded, &vendor_info::item);
    const auto names = texts_of(loaded, &vendor_info::name);
    for (std::size_t j = 0; j < loaded.size(); ++j) {
        for (std::size_t l = j + 1; l < loaded.size(); ++l) {
            if (items[j] == items[l]) {
                take(found.item[j], l);
                take(found.item[l], j);
            }
            if (names[j] == names[l]) {
                take(found.name[j], l);
                take(found.name[l], j);
            }
        }
    }
    return found;
}

}  // namespace

std::string_view field_text(std::span<const char> field)
{
    const auto end = std::find(field.begin(), field.end(), '\0');
    return {field.data(), static_cast<std::size_t>(end - field.begin())};
}

std::int32_t read_number(std::string_view text)
{
    constexpr std::int64_t past_max = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at]))
        ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        ++at;
    // The magnitude stops growing just past the largest value, so no length of digits overflows.
    std::int64_t magnitude = 0;
    for (; at < text.size() && is_digit(text[at]); ++at)
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), past_max);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        negative ? -magnitude : magnitude, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
}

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

loaded_file load_vendors(vendor_source file, std::span<char> buffer,
                         std::span<vendor_info, MAX_VENDORS> table, finding_sink sink)
{
    loaded_file loaded;
    if (buffer.size() < LINE_READ_SIZE)
        return loaded;
    file_reader in{.source = file, .block = buffer.first(std::min(buffer.size(), FILE_BLOCK_SIZE))};
    std::array<char, LINE_READ_SIZE> line{};
    std::size_t stored = 0;
    line_number number = 0;
    for (line_read outcome = line_read::end;
         loaded.count < MAX_VENDORS &&
         (outcome = read_vendor_line(in, line, stored)) != line_read::end;) {
        const std::string_view read(line.data(), stored);
        if (++number == 1 && read.starts_with("\xef\xbb\xbf"))
            report(sink, {.kind = finding_kind::byte_order_mark, .line = number});
        if (outcome == line_read::too_long && !skip_long_line(in, read, number, sink))
            break;
        const line_use use =
            outcome == line_read::too_long
                ? line_use::skipped
                : take_line(read, number, table[static_cast<std::size_t>(loaded.count)], sink);
        if (use == line_use::stored)
            loaded.lines[static_cast<std::size_t>(loaded.count++)] = number;
        loaded.skipped += use == line_use::skipped ? 1 : 0;
    }
    if (loaded.count == MAX_VENDORS)
        note_rest(in, number, sink);
    loaded.error = in.error;
    return loaded;
}

void mark_duplicates(std::span<vendor_info> loaded, std::span<const line_number> lines,
                     finding_sink sink)
{
    const auto line_of = [lines](std::size_t at) { return at < lines.size() ? lines[at] : 0; };
    loaded = loaded.first(std::min(loaded.size(), TABLE_SIZE));
    const clashes found = find_clashes(loaded);
    for (std::size_t at = 0; at < loaded.size(); ++at) {
        const std::size_t item = found.item[at];
        const std::size_t name = found.name[at];
        if (item != TABLE_SIZE)
            report(sink, {.kind = finding_kind::duplicate_item,
                          .line = line_of(at),
                          .text = field_text(loaded[at].item),
                          .other_line = line_of(item)});
        if (name != TABLE_SIZE)
            report(sink, {.kind = finding_kind::duplicate_name,
                          .line = line_of(at),
                          .text = field_text(loaded[at].name),
                          .other_line = line_of(name)});
        if (item != TABLE_SIZE || name != TABLE_SIZE)
            loaded[at].duplicate = 1;
    }
}

search_result search(std::string_view query, std::span<const vendor_info> loaded)
{
    // No item field holds a text as long as itself.
    if (query.size() >= sizeof(vendor_info::item))
        return {SEARCH_NOT_SOLD, 0};
    const item_key key = key_of(query);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (!holds(loaded[i].item, key))
            continue;
        if (loaded[i].duplicate != 0)
            return {SEARCH_DUPLICATE, static_cast<std::int32_t>(i)};
        return {SEARCH_FOUND, static_cast<std::int32_t>(i)};
    }
    return {SEARCH_NOT_SOLD, 0};
}

purchase_result purchase(int index, std::int32_t quantity, std::span<vendor_info> loaded)
{
    vendor_info& record = loaded[static_cast<std::size_t>(index)];
    purchase_result result{PURCHASE_SHORT, record.name, 0};
    if (quantity > record.inventory)
        return result;
    const std::int64_t total = std::int64_t{record.price} * quantity;
    const std::int64_t income = record.income + total;
    if (!fits_int32(total) || !fits_int32(income)) {
        result.status = PURCHASE_TOO_LARGE;
        return result;
    }
    record.inventory -= quantity;
    record.income = static_cast<std::int32_t>(income);
    result.status = PURCHASE_DONE;
    result.total = static_cast<std::int32_t>(total);
    return result;
}

std::int32_t check_vendors(std::span<const vendor_info> loaded)
{
    const bool for_sale = std::any_of(loaded.begin(), loaded.end(), [](const vendor_info& v) {
        return v.inventory != 0 && v.duplicate == 0;
    });
    return for_sale ? 1 : 0;
}
