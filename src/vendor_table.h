// The vendor table: the day's records and the rules of trading over them.
#ifndef MARKETDAY_VENDOR_TABLE_H
#define MARKETDAY_VENDOR_TABLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

constexpr int MAX_VENDORS = 20;

/// One vendor of the day, selling one item.
struct vendor_info {
    std::array<char, 20> name;  ///< vendor name, NUL-terminated
    std::array<char, 16> item;  ///< the one item sold, NUL-terminated
    std::int32_t inventory;     ///< items in stock
    std::int32_t price;         ///< baht for one item
    std::int32_t income;        ///< baht taken today
    std::int32_t duplicate;     ///< 1 when the name or item clashes with another record
};

/// The longest vendor name and item a record holds, in bytes: its field, less the NUL.
constexpr std::size_t NAME_LIMIT = sizeof(vendor_info::name) - 1;
constexpr std::size_t ITEM_LIMIT = sizeof(vendor_info::item) - 1;

/// The day's market, all zero at start; the loader fills it from position 0.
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

/// Reads `text` as atoi reads a number (white space, a sign, digits; 0 without digits), but a
/// value outside 32 bits as the nearest 32-bit value instead of being undefined.
[[nodiscard]] std::int32_t read_number(std::string_view text);

/// Reads `text` as read_number does, except that a value above 2147483647 reads as 2147483648
/// and one below -2147483648 as -2147483648: what is past 32 bits can still be told apart.
[[nodiscard]] std::int64_t read_whole_number(std::string_view text);

/// True when `item` holds a capital letter (A to Z): no lowered request can match it.
[[nodiscard]] bool has_capitals(std::string_view item);

/// Flags every loaded record whose name or item equals that of another loaded record.
void mark_duplicates(std::span<vendor_info> loaded);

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
