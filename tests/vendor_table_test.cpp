/*
 * These GoogleTest cases pin down the behaviour of the vendor table functions: reading numbers,
 * marking clashing records, searching by item, selling stock and checking whether anything is left
 * for sale. Each test builds its own small table with record(), sometimes sets duplicate or income
 * by hand, calls the function and compares the result, and where the call changes records, the
 * records too. No table is shared between tests, so they can run in any order.
 */
#include "vendor_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// Over-long text is cut to the field size less one byte, because snprintf is given the array's
// size and terminates what it writes.
vendor_info record(const char* name, const char* item, int inventory, int price)
{
    // The braces matter: duplicate and income are not assigned here, and the tests count on both
    // starting at 0.
    vendor_info v{};
    std::snprintf(v.name.data(), v.name.size(), "%s", name);
    std::snprintf(v.item.data(), v.item.size(), "%s", item);
    v.inventory = inventory;
    v.price = price;
    return v;
}

// --- the number-reading rule

TEST(read_number, FollowsTheAtoiRuleWithoutOverflow)
{
    // The rule is leading white space, one optional sign, then digits up to the first other
    // character; with no digits the value is 0. "+-3" gives 0 because the second sign is not a
    // digit. Values out of range stick at the nearest limit, so "2147483648" gives INT32_MAX.
    // Literals such as "\x0e" "7" are split because a hex escape would otherwise take the 7 as
    // another hex digit.
    const struct {
        std::string_view text;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {"+7", 7},
        {"12kg", 12},
        {"3 bags", 3},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 3", 0},
        {"+-3", 0},
        {"3-4", 3},
        {"3 4", 3},
        {"25\r\n", 25},
        {"0000000000017", 17},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"99999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-99999999999", INT32_MIN},
        {"   ", 0},
        // exactly the white space atoi skips
        {" 7", 7},
        {"\t7", 7},
        {"\n7", 7},
        {"\v7", 7},
        {"\f7", 7},
        {"\r7", 7},
        {"  \t\n-5", -5},
        {" \r\t-7", -7},
        {"\b7", 0},
        {"\x0e"
         "7",
         0},
        {"\x1f"
         "7",
         0},
        {"\xa0"
         "7",
         0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read_number(c.text), c.value) << "text: \"" << c.text << '"';
}

// --- duplicate marking

std::vector<int> marks(std::vector<vendor_info> table)
{
    // The table was passed by value, so the flags are set on this copy and returned in record
    // order.
    mark_duplicates(table);
    std::vector<int> flags;
    flags.reserve(table.size());
    for (const vendor_info& v : table)
        flags.push_back(v.duplicate);
    return flags;
}

TEST(mark_duplicates, MarksEveryMemberOfAClashGroup)
{
    // Same item, different names: records 0 and 2 clash over mango.
    EXPECT_EQ(marks({record("stall1", "mango", 30, 25), record("stall2", "rice", 10, 40),
                     record("stall3", "mango", 5, 20)}),
              (std::vector<int>{1, 0, 1}));
    // Same name, different items: a clash on either field is enough.
    EXPECT_EQ(marks({record("stall1", "mango", 1, 1), record("stall1", "rice", 1, 1),
                     record("stall2", "tea", 1, 1)}),
              (std::vector<int>{1, 1, 0}));
    // A group of three is marked whole, including its first member.
    EXPECT_EQ(
        marks({record("a", "mango", 1, 1), record("b", "mango", 1, 1), record("c", "mango", 1, 1)}),
        (std::vector<int>{1, 1, 1}));
    // Comparison is exact: case and spacing count.
    EXPECT_EQ(marks({record("a", "Mango", 1, 1), record("b", "mango", 1, 1),
                     record("A", "mango\r", 1, 1)}),
              (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(marks({}), std::vector<int>{});
}

TEST(mark_duplicates, LooksOnlyAtTheLoadedRecordsAndNeverClearsAFlag)
{
    std::array<vendor_info, 3> table{record("a", "mango", 1, 1), record("b", "rice", 1, 1),
                                     record("c", "mango", 1, 1)};
    // Nothing clashes with rice, so this flag survives only if marking sets flags and never resets
    // them.
    table[1].duplicate = 1;
    // The third record also sells mango but lies outside the span, so it must neither be marked
    // nor cause the first to be marked.
    mark_duplicates(std::span(table).first(2));
    EXPECT_EQ(table[0].duplicate, 0);
    EXPECT_EQ(table[1].duplicate, 1);
    EXPECT_EQ(table[2].duplicate, 0);
}

// --- trading

TEST(search, TheFirstRecordSellingTheItemDecides)
{
    std::vector<vendor_info> table{record("stall1", "mango", 30, 25),
                                   record("stall2", "rice", 10, 40),
                                   record("stall3", "tea", 0, 5),
                                   record("stall4", "rice", 9, 9),
                                   record("stall5", "fifteen_letters", 1, 1),
                                   record("stall6", "jackfruit", 1, 1),
                                   record("stall7", "kiwi", 1, 1)};
    // The later rice record at index 3 stays unmarked, so a search that skipped marked records
    // would wrongly find it.
    table[1].duplicate = 1;
    // "kiwi" fills bytes 0 to 3 and its terminator is byte 4, so byte 5 is leftover data.
    table[6].item[5] = 'z';  // what follows the terminator is no part of the item
    const struct {
        const char* query;
        std::int32_t status;
        std::int32_t index;
    } cases[] = {
        {"mango", SEARCH_FOUND, 0},
        {"tea", SEARCH_FOUND, 2},  // sold out is still found
        {"coffee", SEARCH_NOT_SOLD, 0},
        {"mang", SEARCH_NOT_SOLD, 0},
        {"Mango", SEARCH_NOT_SOLD, 0},
        {"", SEARCH_NOT_SOLD, 0},
        {"mangoes", SEARCH_NOT_SOLD, 0},
        // each comparison ends at the first byte that differs or at the item's terminator,
        // which the request must reach too: up to a 15-byte item and past it
        {"fifteen_letters", SEARCH_FOUND, 4},
        {"fifteen_letter", SEARCH_NOT_SOLD, 0},
        {"fifteen_letters!", SEARCH_NOT_SOLD, 0},
        {"jackfruit", SEARCH_FOUND, 5},
        {"jackfrui", SEARCH_NOT_SOLD, 0},
        {"jackfruits", SEARCH_NOT_SOLD, 0},
        {"kiwi", SEARCH_FOUND, 6},
    };
    for (const auto& c : cases) {
        const search_result got = search(c.query, table);
        EXPECT_EQ(got.status, c.status) << "query: " << c.query;
        EXPECT_EQ(got.index, c.index) << "query: " << c.query;
    }
    EXPECT_EQ(search("rice", table).status, SEARCH_DUPLICATE);
    // Without its first record the table has no mango, so the search must stay within the span it
    // is given.
    EXPECT_EQ(search("mango", std::span(table).subspan(1)).status, SEARCH_NOT_SOLD);
}

TEST(purchase, SellsUpToTheStockAndAddsUpTheIncome)
{
    std::vector<vendor_info> table{record("stall1", "mango", 10, 10),
                                   record("stall2", "rice", 5, 10)};
    purchase_result got = purchase(0, 2, table);
    EXPECT_EQ(got.status, PURCHASE_DONE);
    EXPECT_EQ(got.total, 20);
    EXPECT_EQ(field_text(got.name), "stall1");
    // The total covers this sale alone, 3 * 10 = 30, while income accumulates: 20 + 30 = 50.
    got = purchase(0, 3, table);
    EXPECT_EQ(got.total, 30);
    EXPECT_EQ(table[0].income, 50);
    EXPECT_EQ(table[0].inventory, 5);

    got = purchase(1, 5, table);  // exactly the stock
    EXPECT_EQ(got.status, PURCHASE_DONE);
    EXPECT_EQ(got.total, 50);
    EXPECT_EQ(table[1].inventory, 0);
    // The stock is now 0, so even one unit is refused; the name is still filled in, and stock and
    // income stay as they were.
    got = purchase(1, 1, table);
    EXPECT_EQ(got.status, PURCHASE_SHORT);
    EXPECT_EQ(field_text(got.name), "stall2");
    EXPECT_EQ(table[1].inventory, 0);
    EXPECT_EQ(table[1].income, 50);
}

TEST(purchase, SellsWithinTheStockAndThe32BitRangeAndRefusesWithoutChangePastThem)
{
    // Twice this value is exactly INT32_MIN, the lowest total that still fits; three times is past
    // it.
    constexpr std::int32_t half_min = INT32_MIN / 2;
    // Both the total and the new income must fit in 32 bits. In "richer" the total of 10 fits, but
    // INT32_MAX - 5 + 10 does not, so the sale is refused.
    const struct {
        vendor_info vendor;
        std::int32_t income;  // before the sale
        std::int32_t quantity;
        std::int32_t status;
        std::int32_t total;  // with PURCHASE_DONE
    } cases[] = {
        // short stock
        {record("short", "a", 3, 10), 0, 4, PURCHASE_SHORT, 0},
        {record("negative", "a", -5, 10), 0, 1, PURCHASE_SHORT, 0},
        // the total alone at the limit, one unit more, and far past
        {record("max", "a", 10, INT32_MAX), 0, 1, PURCHASE_DONE, INT32_MAX},
        {record("min", "a", 10, half_min), 0, 2, PURCHASE_DONE, INT32_MIN},
        {record("max+", "a", 10, INT32_MAX / 2 + 1), 0, 2, PURCHASE_TOO_LARGE, 0},
        {record("min-", "a", 10, half_min), 0, 3, PURCHASE_TOO_LARGE, 0},
        {record("big", "a", 10, 1 << 30), 0, 2, PURCHASE_TOO_LARGE, 0},
        {record("bigneg", "a", 10, -(1 << 30)), 0, 3, PURCHASE_TOO_LARGE, 0},
        // the income reaching the limit, and past it
        {record("rich", "a", 10, 10), INT32_MAX - 10, 1, PURCHASE_DONE, 10},
        {record("poor", "a", 10, -10), INT32_MIN + 10, 1, PURCHASE_DONE, -10},
        {record("rich+", "a", 10, 11), INT32_MAX - 10, 1, PURCHASE_TOO_LARGE, 0},
        {record("poor-", "a", 10, -11), INT32_MIN + 10, 1, PURCHASE_TOO_LARGE, 0},
        {record("richer", "a", 10, 10), INT32_MAX - 5, 1, PURCHASE_TOO_LARGE, 0},
        {record("poorer", "a", 10, -10), INT32_MIN + 5, 1, PURCHASE_TOO_LARGE, 0},
        // an ordinary negative price
        {record("neg", "a", 10, -7), 0, 2, PURCHASE_DONE, -14},
    };
    for (const auto& c : cases) {
        // The table holds a copy, which leaves c.vendor with the values from before the sale for
        // the checks below.
        std::vector<vendor_info> table{c.vendor};
        table[0].income = c.income;
        const purchase_result got = purchase(0, c.quantity, table);
        const char* name = c.vendor.name.data();
        // ASSERT ends the test on a wrong status, since the checks below are chosen by the
        // expected one.
        ASSERT_EQ(got.status, c.status) << name;
        EXPECT_EQ(field_text(got.name), field_text(c.vendor.name)) << "in every outcome";
        if (c.status == PURCHASE_DONE) {
            EXPECT_EQ(got.total, c.total) << name;
            // Widening to 64 bits keeps the expected sum from overflowing in the test itself.
            EXPECT_EQ(table[0].income, std::int64_t{c.income} + c.total) << name;
            EXPECT_EQ(table[0].inventory, c.vendor.inventory - c.quantity) << name;
        } else {
            // A refused sale must leave both income and stock untouched.
            EXPECT_EQ(table[0].income, c.income) << name;
            EXPECT_EQ(table[0].inventory, c.vendor.inventory) << name;
        }
    }
}

TEST(check_vendors, SeesStockOnlyOnUnmarkedRecords)
{
    std::vector<vendor_info> table{record("a", "mango", 5, 1), record("b", "rice", 0, 1)};
    EXPECT_EQ(check_vendors({}), 0);
    EXPECT_EQ(check_vendors(table), 1);
    // The only record with stock is now marked, and the other has 0, so nothing counts.
    table[0].duplicate = 1;
    EXPECT_EQ(check_vendors(table), 0);
    table[1].inventory = -3;  // a negative stock still counts as something for sale
    EXPECT_EQ(check_vendors(table), 1);
}

}  // namespace
