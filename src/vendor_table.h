#ifndef MARKETDAY_VENDOR_TABLE_H
#define MARKETDAY_VENDOR_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

constexpr int MAX_VENDORS = 20;

/// Bytes of one read from the vendor file: a line of at most 49 characters and its NUL.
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
[[nodiscard]] std::string_view field_text(std::span<const char> field);

/// A number being read as atoi reads one (leading white space, an optional sign, digits up to
/// the first other character, 0 without digits) from a text that may come in pieces, except
/// that a value outside 32 bits reads as the nearest 32-bit value instead of being undefined.
struct number_reading {
    enum class phase : std::uint8_t { blanks, digits, done };
    phase at = phase::blanks;
    bool negative = false;
    std::int64_t magnitude = 0;  ///< stops growing just past the largest 32-bit value
};

/// Reads the next piece of the text into `reading`.
void read_more(number_reading& reading, std::string_view piece);

/// The number read so far.
[[nodiscard]] std::int32_t value_of(const number_reading& reading);

/// Reads `text` as one number, as number_reading does.
[[nodiscard]] std::int32_t read_number(std::string_view text);

/// Bytes to give the line buffer for `file`: its length, never less than LINE_READ_SIZE, and
/// LINE_READ_SIZE when it is no regular file or cannot be measured. Leaves it at its start.
[[nodiscard]] std::size_t line_buffer_size(std::FILE* file);

/// Fills `table` from position 0 with the well-formed lines of `file`, read through `buffer`
/// (at least LINE_READ_SIZE bytes), and returns how many records were stored (at most 20).
/// Lines the format does not cover are skipped whole.
[[nodiscard]] int load_vendors(std::FILE* file, std::span<char> buffer,
                               std::span<vendor_info, MAX_VENDORS> table);

/// Flags every loaded record whose name or item equals that of another loaded record.
void mark_duplicates(std::span<vendor_info> loaded);

/// Finds the first loaded record selling `query`, byte for byte.
[[nodiscard]] search_result search(std::string_view query, std::span<const vendor_info> loaded);

/// Sells `quantity` (at least 1) from the record at `index`, unless its stock is short or the
/// amounts would not fit in 32 bits; in those cases the record is left unchanged.
[[nodiscard]] purchase_result purchase(int index, std::int32_t quantity,
                                       std::span<vendor_info> loaded);

/// 1 while some unmarked loaded record has a stock other than 0, else 0.
[[nodiscard]] std::int32_t check_vendors(std::span<const vendor_info> loaded);

#endif
