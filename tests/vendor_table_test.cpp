#include "vendor_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct loaded_table {
    std::array<vendor_info, MAX_VENDORS> table{};
    int count = 0;
};

std::FILE* open_text(std::string& text)
{
    return text.empty() ? std::fopen("/dev/null", "r") : fmemopen(text.data(), text.size(), "r");
}

loaded_table load(std::string text)
{
    loaded_table result;
    std::FILE* file = open_text(text);
    std::vector<char> buffer(LINE_READ_SIZE);
    result.count = load_vendors(file, buffer, result.table);
    std::fclose(file);
    return result;
}

vendor_info record(const char* name, const char* item, int inventory, int price)
{
    vendor_info v{};
    std::snprintf(v.name.data(), v.name.size(), "%s", name);
    std::snprintf(v.item.data(), v.item.size(), "%s", item);
    v.inventory = inventory;
    v.price = price;
    return v;
}

std::string lines(int count, const char* prefix)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(prefix) + std::to_string(i) + " item" + std::to_string(i) + " 1 2\n";
    return text;
}

// --- the number-reading rule

TEST(read_number, FollowsTheAtoiRuleWithoutOverflowWhateverPiecesItComesIn)
{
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
        {"-99999999999", INT32_MIN},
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
    for (const auto& c : cases) {
        EXPECT_EQ(read_number(c.text), c.value) << "text: \"" << c.text << '"';
        number_reading reading;
        for (std::size_t i = 0; i < c.text.size(); ++i)
            read_more(reading, c.text.substr(i, 1));
        EXPECT_EQ(value_of(reading), c.value) << "text: \"" << c.text << "\", a byte at a time";
    }
}

// --- loading

TEST(load_vendors, ReadsTheFourFieldsOfEachLine)
{
    const struct {
        const char* line;
        const char* name;
        const char* item;
        std::int32_t inventory;
        std::int32_t price;
    } cases[] = {
        {"stall1 mango 30 25\n", "stall1", "mango", 30, 25},
        {"   stall1    mango  30   25\n", "stall1", "mango", 30, 25},
        {"stall1 mango 30 25\r\n", "stall1", "mango", 30, 25},
        {"stall1 mango 30 25", "stall1", "mango", 30, 25},
        {"stall1 mango 30 25 fresh today\n", "stall1", "mango", 30, 25},
        {"s Mango abc 5\n", "s", "Mango", 0, 5},
        {"s i -5 -3\n", "s", "i", -5, -3},
        {"s i 12kg 5baht\n", "s", "i", 12, 5},
        {"s i 99999999999 -99999999999\n", "s", "i", INT32_MAX, INT32_MIN},
        {"s\ti 1 2 3\n", "s\ti", "1", 2, 3},  // only spaces separate fields
        {"s i 3 \n", "s", "i", 3, 0},         // the line end is a fourth field
        {"nineteen_characters item15character 1 2\n", "nineteen_characters", "item15character", 1,
         2},
        // 49 characters, the most one read holds, with and without a newline after them
        {"v i 1 4567890123456789012345678901234567890123456\n", "v", "i", 1, 2147483647},
        {"v i 1 4567890123456789012345678901234567890123456", "v", "i", 1, 2147483647},
    };
    for (const auto& c : cases) {
        const loaded_table got = load(c.line);
        ASSERT_EQ(got.count, 1) << "line: " << c.line;
        const vendor_info& v = got.table[0];
        EXPECT_EQ(field_text(v.name), c.name) << "line: " << c.line;
        EXPECT_EQ(field_text(v.item), c.item) << "line: " << c.line;
        EXPECT_EQ(v.inventory, c.inventory) << "line: " << c.line;
        EXPECT_EQ(v.price, c.price) << "line: " << c.line;
        EXPECT_EQ(v.income, 0);
        EXPECT_EQ(v.duplicate, 0);
    }
}

TEST(load_vendors, SkipsLinesOutsideTheFormatWholeAndGoesOn)
{
    const char* skipped[] = {
        "\n",
        "      \n",
        "stall1 mango 30\n",
        "stall1 mango\r\n",
        "twenty_characters_xy mango 1 2\n",
        "s item16characters 1 2\n",
        // 50 characters, and longer: no piece of the line becomes a record
        "v i 1 45678901234567890123456789012345678901234567\n",
        "pad_pad_pad_pad_pad_pad_pad_pad_pad_pad_pad_pad_p tail rest 1 2\n",
    };
    for (const char* line : skipped) {
        const loaded_table got = load(std::string(line) + "stall2 rice 10 40\n");
        ASSERT_EQ(got.count, 1) << "line: " << line;
        EXPECT_EQ(field_text(got.table[0].name), "stall2") << "line: " << line;
    }
}

TEST(load_vendors, AnOverLongLastLineWithoutNewlineEndsLoading)
{
    const loaded_table got = load("stall2 rice 10 40\n" + std::string(60, 'x') + " y 1 2");
    ASSERT_EQ(got.count, 1);
    EXPECT_EQ(field_text(got.table[0].name), "stall2");
}

TEST(load_vendors, StoresAtMostTwentyRecords)
{
    EXPECT_EQ(load(lines(25, "v")).count, 20);
    EXPECT_EQ(load(lines(20, "v")).count, 20);
    EXPECT_EQ(load(lines(19, "v")).count, 19);
    EXPECT_EQ(load("").count, 0);

    // Skipped lines do not use up places: the twenty are the first twenty well-formed lines.
    const loaded_table got = load("\nbad line\n" + lines(25, "v"));
    ASSERT_EQ(got.count, 20);
    EXPECT_EQ(field_text(got.table[19].name), "v19");
}

TEST(load_vendors, StartsEachRecordAfresh)
{
    loaded_table got;
    got.table[0] = record("old", "old", 1, 1);
    got.table[0].income = 99;
    got.table[0].duplicate = 1;
    std::string text = "stall1 mango 30 25\n";
    std::FILE* file = open_text(text);
    std::vector<char> buffer(LINE_READ_SIZE);
    ASSERT_EQ(load_vendors(file, buffer, got.table), 1);
    std::fclose(file);
    EXPECT_EQ(got.table[0].income, 0);
    EXPECT_EQ(got.table[0].duplicate, 0);
}

TEST(load_vendors, NeedsABufferForAWholeReadAndLoadsNothingWithoutOne)
{
    std::string text = lines(3, "v");
    std::FILE* file = open_text(text);
    std::array<vendor_info, MAX_VENDORS> table{};
    std::vector<char> short_buffer(LINE_READ_SIZE - 1);
    EXPECT_EQ(load_vendors(file, short_buffer, table), 0);
    EXPECT_EQ(load_vendors(file, {}, table), 0);
    EXPECT_EQ(field_text(table[0].name), "") << "the table must not be touched";
    std::vector<char> buffer(LINE_READ_SIZE);
    EXPECT_EQ(load_vendors(file, buffer, table), 3) << "the file must not have been read";
    std::fclose(file);
}

TEST(load_vendors, ADirectoryLoadsNothing)
{
    std::FILE* dir = std::fopen("/", "r");
    ASSERT_NE(dir, nullptr);
    std::array<vendor_info, MAX_VENDORS> table{};
    std::vector<char> buffer(line_buffer_size(dir));
    EXPECT_EQ(buffer.size(), LINE_READ_SIZE);
    EXPECT_EQ(load_vendors(dir, buffer, table), 0);
    std::fclose(dir);
}

TEST(line_buffer_size, IsTheFileLengthButNeverLessThanOneRead)
{
    char path[] = "/tmp/marketday_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::FILE* file = fdopen(fd, "w+");
    std::fputs("stall1 mango 30 25\n", file);
    std::fflush(file);
    EXPECT_EQ(line_buffer_size(file), LINE_READ_SIZE);
    std::fseek(file, 0, SEEK_END);
    std::fputs(std::string(1000, 'x').c_str(), file);
    std::fflush(file);
    EXPECT_EQ(line_buffer_size(file), 1019U);
    EXPECT_EQ(std::ftell(file), 0) << "the file must be left at its start";
    std::fclose(file);
    std::remove(path);

    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    const std::string_view line = "stall1 mango 30 25\n";
    ASSERT_EQ(write(ends[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(ends[1]);
    std::FILE* piped = fdopen(ends[0], "r");
    EXPECT_EQ(line_buffer_size(piped), LINE_READ_SIZE);
    std::array<vendor_info, MAX_VENDORS> table{};
    std::vector<char> buffer(LINE_READ_SIZE);
    EXPECT_EQ(load_vendors(piped, buffer, table), 1) << "a pipe must still load";
    std::fclose(piped);
}

// --- duplicate marking

std::vector<int> marks(std::vector<vendor_info> table)
{
    mark_duplicates(table);
    std::vector<int> flags;
    flags.reserve(table.size());
    for (const vendor_info& v : table)
        flags.push_back(v.duplicate);
    return flags;
}

TEST(mark_duplicates, MarksEveryMemberOfAClashGroup)
{
    EXPECT_EQ(marks({record("stall1", "mango", 30, 25), record("stall2", "rice", 10, 40),
                     record("stall3", "mango", 5, 20)}),
              (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(marks({record("stall1", "mango", 1, 1), record("stall1", "rice", 1, 1),
                     record("stall2", "tea", 1, 1)}),
              (std::vector<int>{1, 1, 0}));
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
    table[1].duplicate = 1;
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
    table[1].duplicate = 1;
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
        // items up to the whole field, across the machine words they are compared in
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
    got = purchase(0, 3, table);
    EXPECT_EQ(got.total, 30);
    EXPECT_EQ(table[0].income, 50);
    EXPECT_EQ(table[0].inventory, 5);

    got = purchase(1, 5, table);  // exactly the stock
    EXPECT_EQ(got.status, PURCHASE_DONE);
    EXPECT_EQ(got.total, 50);
    EXPECT_EQ(table[1].inventory, 0);
    got = purchase(1, 1, table);
    EXPECT_EQ(got.status, PURCHASE_SHORT);
    EXPECT_EQ(field_text(got.name), "stall2");
    EXPECT_EQ(table[1].inventory, 0);
    EXPECT_EQ(table[1].income, 50);
}

TEST(purchase, SellsWithinTheStockAndThe32BitRangeAndRefusesWithoutChangePastThem)
{
    constexpr std::int32_t half_min = INT32_MIN / 2;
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
        std::vector<vendor_info> table{c.vendor};
        table[0].income = c.income;
        const purchase_result got = purchase(0, c.quantity, table);
        const char* name = c.vendor.name.data();
        ASSERT_EQ(got.status, c.status) << name;
        EXPECT_EQ(field_text(got.name), field_text(c.vendor.name)) << "in every outcome";
        if (c.status == PURCHASE_DONE) {
            EXPECT_EQ(got.total, c.total) << name;
            EXPECT_EQ(table[0].income, std::int64_t{c.income} + c.total) << name;
            EXPECT_EQ(table[0].inventory, c.vendor.inventory - c.quantity) << name;
        } else {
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
    table[0].duplicate = 1;
    EXPECT_EQ(check_vendors(table), 0);
    table[1].inventory = -3;  // a negative stock still counts as something for sale
    EXPECT_EQ(check_vendors(table), 1);
}

}  // namespace
