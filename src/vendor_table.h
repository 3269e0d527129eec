// The vendor table: the day's records, the vendor file's loader and the rules of trading.
#ifndef MARKETDAY_VENDOR_TABLE_H
#define MARKETDAY_VENDOR_TABLE_H

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

constexpr int MAX_VENDORS = 20;

/// Bytes of one read from the vendor file: a line of at most 49 bytes and its NUL.
constexpr std::size_t LINE_READ_SIZE = 50;

/// One vendor of the day, selling one item.
struct vendor_info {
    std::array<char, 20> name;  ///< vendor name, NUL-terminated
    std::array<char, 16> item;  ///< the one item sold, NUL-terminated
    std::int32_t inventory;     ///< items in stock
    std::int32_t price;         ///< baht for one item
    std::int32_t income;        ///< baht taken today
    std::int32_t duplicate;     ///< 1 when the name or item clashes with another record
};

/// The day's market, all zero at start; positions 0 to vendor_count - 1 are loaded.
extern std::array<vendor_info, MAX_VENDORS> vendors;

constexpr std::int32_t SEARCH_FOUND = 0;
constexpr std::int32_t SEARCH_NOT_SOLD = 1;
constexpr std::int32_t SEARCH_DUPLICATE = 2;

/// Outcome of looking an item up.
struct search_result {
    std::int32_t status;  ///< SEARCH_FOUND, SEARCH_NOT_SOLD or SEARCH_DUPLICATE
    std::int32_t index;   ///< position found; 0 when not sold
};

constexpr std::int32_t PURCHASE_DONE = 0;
constexpr std::int32_t PURCHASE_SHORT = 1;
constexpr std::int32_t PURCHASE_TOO_LARGE = 2;

/// Outcome of selling from one record.
struct purchase_result {
    std::int32_t status;        ///< PURCHASE_DONE, PURCHASE_SHORT or PURCHASE_TOO_LARGE
    std::array<char, 20> name;  ///< the vendor's name, in every outcome
    std::int32_t total;         ///< baht owed, with PURCHASE_DONE
};

/// The text held in a NUL-terminated field (the whole field if it has no NUL).
[[nodiscard]] constexpr std::string_view field_text(std::span<const char> field)
{
    std::size_t length = 0;
    while (length < field.size() && field[length] != '\0')
        ++length;
    return {field.data(), length};
}

/// Reads `text` as atoi reads a number (leading white space, an optional sign, digits up to
/// the first other character, 0 without digits), except that a value outside 32 bits reads as
/// the nearest 32-bit value instead of being undefined.
[[nodiscard]] std::int32_t read_number(std::string_view text);

/// Reads `text` as read_number does, except that a value above 2147483647 reads as 2147483648
/// and one below -2147483648 as -2147483648: what is past 32 bits can still be told apart.
[[nodiscard]] std::int64_t read_whole_number(std::string_view text);

/// True when `item` holds a capital letter (A to Z): no lowered request can match it.
[[nodiscard]] bool has_capitals(std::string_view item);

/// The open vendor file as the loader reads it, through read(2) except where a test puts its
/// own call.
struct vendor_source {
    int fd;
    ssize_t (*read)(int fd, void* into, std::size_t size);
};

/// What the loader and the duplicate marking find about a line that is not taken as written.
enum class finding_kind : std::uint8_t {
    utf16_file,        ///< the file's first bytes look like UTF-16: no line of it is read
    carriage_return,   ///< the line holds one that ends no line: not before its newline
    nul_byte,          ///< `characters`: the characters of the line before it, where its text ends
    not_utf8,          ///< the first line in the file whose bytes are not valid UTF-8
    line_too_long,     ///< `bytes`: its bytes before the newline; `hint`: it fits but for a CR
    too_few_fields,    ///< `fields`: the fields it has; `hint`: the line holds a tab
    name_too_long,     ///< `text`: the name, of `bytes`; `characters`: those of it that fit
    item_too_long,     ///< `text`: the item, of `bytes`; `characters`: those of it that fit
    capital_item,      ///< `text`: the item, which no lowered request can match
    empty_number,      ///< `number`: the field, which the line end alone makes, read as 0
    not_plain_number,  ///< `number`: the field, its `text`, read as `value` (may be negative)
    negative_number,   ///< `number`: the field, stored as `value`
    too_many_fields,   ///< `fields`: the fields it has; `hint`: a name or an item holds a space
    duplicate_item,    ///< `text`: the item, also sold on `other_line`
    duplicate_name,    ///< `text`: the vendor name, also on `other_line`
    rest_not_read,     ///< the market is full
};

/// What a finding's kind does to the line it names.
enum class finding_effect : std::uint8_t {
    noted,          ///< nothing: the line's bytes are read on as they are, unless another skips it
    taken,          ///< the line is stored, as the finding says (its vendor may be set aside)
    skipped,        ///< the line is not stored
    rest_not_read,  ///< neither this line nor any after it is read
};

/// What a finding of `kind` does to its line: the one place that decides it for each kind.
[[nodiscard]] constexpr finding_effect effect_of(finding_kind kind)
{
    // No default, so that a kind nobody decided on does not compile (-Wswitch).
    switch (kind) {  // GCOVR_EXCL_BR_LINE: the branch for a value that is no kind
    case finding_kind::carriage_return:
    case finding_kind::nul_byte:
    case finding_kind::not_utf8:
        return finding_effect::noted;
    case finding_kind::capital_item:
    case finding_kind::empty_number:
    case finding_kind::not_plain_number:
    case finding_kind::negative_number:
    case finding_kind::too_many_fields:
    case finding_kind::duplicate_item:
    case finding_kind::duplicate_name:
        return finding_effect::taken;
    case finding_kind::line_too_long:
    case finding_kind::too_few_fields:
    case finding_kind::name_too_long:
    case finding_kind::item_too_long:
        return finding_effect::skipped;
    case finding_kind::utf16_file:
    case finding_kind::rest_not_read:
        return finding_effect::rest_not_read;
    }
    return finding_effect::rest_not_read;  // GCOVR_EXCL_LINE: no kind comes here
}

/// A line of the vendor file, counted from 1, or a count of lines: a file may hold more lines
/// than a 32-bit number counts before its 20th vendor.
using line_number = std::int64_t;

/// The two number fields of a line.
enum class number_field : std::uint8_t { stock, price };

/// One finding about line `line` of the vendor file; the fields that do not belong to its kind
/// stay 0. `text` points into the loader's buffer or the table: it is valid while the finding
/// is handed over.
struct finding {
    finding_kind kind;
    line_number line = 0;
    std::string_view text{};
    std::int64_t bytes = 0;  ///< 64 bits: a line may be longer than a 32-bit size_t counts
    std::int32_t characters = 0;
    std::int32_t fields = 0;
    number_field number = number_field::stock;
    std::int32_t value = 0;
    line_number other_line = 0;
    bool hint = false;  ///< what the kind gives a hint of (see finding_kind) is so
};

/// Where findings go, in the order they are found: take(context, finding), if take is set.
struct finding_sink {
    void (*take)(void* context, const finding& found) = nullptr;
    void* context = nullptr;
};

/// What loading leaves beside the table.
struct loaded_file {
    int count = 0;                                   ///< records stored (at most 20)
    std::array<line_number, MAX_VENDORS> line_of{};  ///< the line each record was read from
    line_number skipped = 0;                         ///< lines a finding skipped
    int error = 0;  ///< errno of the read that ended loading, 0 when the file was read
};

/// Bytes to give the line buffer for the file open on `fd`: its length, never less than
/// LINE_READ_SIZE, and LINE_READ_SIZE when it is no regular file or cannot be measured.
[[nodiscard]] std::size_t line_buffer_size(int fd);

/// Fills `table` from position 0 with the vendors of `file`, read in one pass, in blocks of a
/// page whatever the file is, each line into `line_buffer` (at least LINE_READ_SIZE bytes), and
/// hands every finding to `sink` in line order. Lines the format does not cover are skipped
/// whole. A read that fails (but for EINTR, which is tried again) ends loading, with nothing
/// more taken from the file. After the 20th vendor it looks at most at one line's
/// LINE_READ_SIZE bytes, to tell whether more follow, and asks the file for no more than
/// that once the block it holds is used up.
[[nodiscard]] loaded_file load_vendors(vendor_source file, std::span<char> line_buffer,
                                       std::span<vendor_info, MAX_VENDORS> table,
                                       finding_sink sink = {});

/// Flags every loaded record whose name or item equals that of another loaded record, and hands
/// `sink` a finding per clash of each flagged record, naming the earliest other record it clashes
/// with, in the order of the records; `line_of` holds the line of each record (see loaded_file)
/// when `sink` takes findings.
void mark_duplicates(std::span<vendor_info> loaded, std::span<const line_number> line_of = {},
                     finding_sink sink = {});

/// Finds the first loaded record selling `query`, a NUL-terminated text, byte for byte; each
/// record's item is terminated within its field, as the loader leaves every record.
[[nodiscard]] search_result search(const char* query, std::span<const vendor_info> loaded);

/// Sells `quantity` (at least 1) from the record at `index`, unless its stock is short or the
/// amounts would not fit in 32 bits; in those cases the record is left unchanged.
[[nodiscard]] purchase_result purchase(int index, std::int32_t quantity,
                                       std::span<vendor_info> loaded);

/// 1 while some unmarked loaded record has a stock other than 0, else 0.
[[nodiscard]] std::int32_t check_vendors(std::span<const vendor_info> loaded);

#endif
