// The vendor table: the day's records and the rules of trading over them.
#include "vendor_table.h"

#include <algorithm>
#include <cstdint>
#include <limits>

std::array<vendor_info, MAX_VENDORS> vendors{};

namespace {

// True for the white space that atoi skips before a number, in the C locale.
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

// True when the record's item is the text `query`. The bytes are compared as strcmp compares
// two texts: up to the first that differs, or up to the item's terminator, where the two are
// equal if the query ends too. No length is measured first.
bool sells(const vendor_info& record, const char* query)
{
    const std::span<const char> item = record.item;
    std::size_t at = 0;
    while (item[at] != '\0' && item[at] == query[at])
        ++at;
    return item[at] == query[at];
}

}  // namespace

bool has_capitals(std::string_view item)
{
    return std::ranges::any_of(item, [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::int64_t read_whole_number(std::string_view text)
{
    constexpr std::int64_t past_max = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    // The magnitude stops growing just past the largest value, so no length of digits overflows.
    std::int64_t magnitude = 0;
    for (; !text.empty() && is_digit(text.front()); text.remove_prefix(1))
        magnitude = std::min(magnitude * 10 + (text.front() - '0'), past_max);
    return negative ? -magnitude : magnitude;
}

std::int32_t read_number(std::string_view text)
{
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(read_whole_number(text), std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}
void mark_duplicates(std::span<vendor_info> loaded)
{
    for (std::size_t j = 0; j < loaded.size(); ++j) {
        for (std::size_t l = j + 1; l < loaded.size(); ++l) {
            if (field_text(loaded[j].item) == field_text(loaded[l].item) ||
                field_text(loaded[j].name) == field_text(loaded[l].name))
                loaded[j].duplicate = loaded[l].duplicate = 1;
        }
    }
}

search_result search(const char* query, std::span<const vendor_info> loaded)
{
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (!sells(loaded[i], query))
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
    if (quantity > record.inventory)
        return {PURCHASE_SHORT, record.name, 0};
    const std::int64_t total = std::int64_t{record.price} * quantity;
    const std::int64_t income = record.income + total;
    if (!fits_int32(total) || !fits_int32(income))
        return {PURCHASE_TOO_LARGE, record.name, 0};
    record.inventory -= quantity;
    record.income = static_cast<std::int32_t>(income);
    return {PURCHASE_DONE, record.name, static_cast<std::int32_t>(total)};
}

std::int32_t check_vendors(std::span<const vendor_info> loaded)
{
    for (const vendor_info& vendor : loaded) {
        if (vendor.inventory != 0 && vendor.duplicate == 0)
            return 1;
    }
    return 0;
}
