#include "vendor_table.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

std::array<vendor_info, MAX_VENDORS> vendors{};

namespace {

constexpr std::size_t FIELD_COUNT = 4;

enum class line_read { end, fits, too_long };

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

bool same_text(std::span<const char> a, std::span<const char> b)
{
    return field_text(a) == field_text(b);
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

void skip_rest_of_line(std::FILE* file)
{
    int c = 0;
    while ((c = getc_unlocked(file)) != EOF && c != '\n') {
    }
}

// Reads the next line the way one 50-byte read does: at most 49 characters, with the newline
// kept when it fits, so it stays attached to the last field. A longer line is consumed whole
// and reported as too long, so no piece of it passes for a line of its own. The program has
// one thread, so getc_unlocked spares a lock per byte.
line_read read_line(std::FILE* file, std::span<char> buffer, std::string_view& line)
{
    constexpr std::size_t max_chars = LINE_READ_SIZE - 1;
    std::size_t stored = 0;
    int c = getc_unlocked(file);
    if (c == EOF)
        return line_read::end;
    for (; c != EOF; c = getc_unlocked(file)) {
        buffer[stored++] = static_cast<char>(c);
        if (c == '\n' || stored == max_chars)
            break;
    }
    // A NUL read from the file ends the line's text, as it ends a C string.
    line = field_text(buffer.first(stored));
    if (c == EOF || buffer[stored - 1] == '\n')
        return line_read::fits;
    c = getc_unlocked(file);
    if (c == '\n' || c == EOF)
        return line_read::fits;
    skip_rest_of_line(file);
    return line_read::too_long;
}

// Fields are separated by runs of spaces alone; tabs and line ends belong to the fields.
bool split_fields(std::string_view line, std::array<std::string_view, FIELD_COUNT>& fields)
{
    std::size_t pos = 0;
    for (std::string_view& field : fields) {
        pos = line.find_first_not_of(' ', pos);
        if (pos == std::string_view::npos)
            return false;
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        field = std::string_view(line.data() + pos, end - pos);
        pos = end;
    }
    return true;
}

bool copy_text(std::string_view text, std::span<char> field)
{
    if (text.size() >= field.size())
        return false;
    std::copy(text.begin(), text.end(), field.begin());
    field[text.size()] = '\0';
    return true;
}

bool parse_record(std::string_view line, vendor_info& record)
{
    std::array<std::string_view, FIELD_COUNT> fields;
    vendor_info parsed{};
    if (!split_fields(line, fields) || !copy_text(fields[0], parsed.name) ||
        !copy_text(fields[1], parsed.item))
        return false;
    parsed.inventory = read_number(fields[2]);
    parsed.price = read_number(fields[3]);
    record = parsed;
    return true;
}

}  // namespace

std::string_view field_text(std::span<const char> field)
{
    const auto end = std::find(field.begin(), field.end(), '\0');
    return {field.data(), static_cast<std::size_t>(end - field.begin())};
}

void read_more(number_reading& reading, std::string_view piece)
{
    using phase = number_reading::phase;
    constexpr std::int64_t past_max = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (const char c : piece) {
        if (reading.at == phase::blanks && is_space(c))
            continue;
        if (reading.at == phase::blanks && (c == '+' || c == '-')) {
            reading.negative = c == '-';
            reading.at = phase::digits;
            continue;
        }
        if (reading.at == phase::done || !is_digit(c)) {
            reading.at = phase::done;
            return;
        }
        reading.at = phase::digits;
        reading.magnitude = std::min(reading.magnitude * 10 + (c - '0'), past_max);
    }
}

std::int32_t value_of(const number_reading& reading)
{
    const std::int64_t value = reading.negative ? -reading.magnitude : reading.magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t read_number(std::string_view text)
{
    number_reading reading;
    read_more(reading, text);
    return value_of(reading);
}

std::size_t line_buffer_size(std::FILE* file)
{
    std::rewind(file);
    // Only a regular file has a length: the offsets of a directory or a device are no size.
    struct stat status {};
    fstat(fileno(file), &status);  // a failure leaves the status zero: no regular file
    if (!S_ISREG(status.st_mode) || status.st_size <= static_cast<off_t>(LINE_READ_SIZE))
        return LINE_READ_SIZE;
    // A length past what a 32-bit machine can address asks for all of it; that allocation
    // fails, and the day goes on through a buffer of one read.
    return static_cast<std::size_t>(std::min<std::uintmax_t>(
        static_cast<std::uintmax_t>(status.st_size), std::numeric_limits<std::size_t>::max()));
}

int load_vendors(std::FILE* file, std::span<char> buffer, std::span<vendor_info, MAX_VENDORS> table)
{
    if (buffer.size() < LINE_READ_SIZE)
        return 0;
    int count = 0;
    std::string_view line;
    line_read outcome = line_read::end;
    while (count < MAX_VENDORS && (outcome = read_line(file, buffer, line)) != line_read::end) {
        if (outcome == line_read::fits && parse_record(line, table[count]))
            ++count;
    }
    return count;
}

void mark_duplicates(std::span<vendor_info> loaded)
{
    for (std::size_t j = 0; j < loaded.size(); ++j) {
        for (std::size_t l = j + 1; l < loaded.size(); ++l) {
            if (same_text(loaded[j].item, loaded[l].item) ||
                same_text(loaded[j].name, loaded[l].name)) {
                loaded[j].duplicate = 1;
                loaded[l].duplicate = 1;
            }
        }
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
