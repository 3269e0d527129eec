#include "vendor_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace std::string_literals;

namespace {

// The vendor file of a test, handed out by read_file as read(2) hands out a file's bytes: at
// most `piece` bytes a call, the call numbered `fail_at` failing with `fail_errno` instead.
struct test_file {
    std::string text;
    std::size_t piece = SIZE_MAX;
    int fail_at = 0;
    int fail_errno = 0;
    std::size_t at = 0;
    std::vector<std::size_t> asked{};  // the size each read asked for
};
test_file* file_read = nullptr;

ssize_t read_file(int /*fd*/, void* into, std::size_t size)
{
    test_file& file = *file_read;
    file.asked.push_back(size);
    if (static_cast<int>(file.asked.size()) == file.fail_at) {
        errno = file.fail_errno;
        return -1;
    }
    const std::size_t n = std::min({size, file.piece, file.text.size() - file.at});
    file.text.copy(static_cast<char*>(into), n, file.at);
    file.at += n;
    return static_cast<ssize_t>(n);
}

// What a finding carries, in few words, e.g. "name 33".
std::string words(const finding& f)
{
    const std::string field = f.number == number_field::stock ? "stock " : "price ";
    const std::string size = std::to_string(f.bytes);
    switch (f.kind) {
    case finding_kind::utf16_file:
        return "utf16";
    case finding_kind::carriage_return:
        return f.hint == finding_hint::cr_line_ends ? "cr ends" : "cr";
    case finding_kind::separator:
        return f.hint == finding_hint::tab          ? "tab"
               : f.hint == finding_hint::semicolons ? "semicolons"
               : f.hint == finding_hint::commas     ? "commas"
                                                    : "space " + std::to_string(f.value);
    case finding_kind::heading_row:
        return "heading";
    case finding_kind::not_utf8:
        return "not utf8";
    case finding_kind::nul_byte:
        return "nul " + std::to_string(f.characters);
    case finding_kind::line_too_long:
        return "long " + std::to_string(f.bytes) +
               (f.hint == finding_hint::fits_but_for_cr ? " cr" : "");
    case finding_kind::too_few_fields:
        return "fields " + std::to_string(f.fields);
    case finding_kind::name_too_long:
        return "name " + std::string(f.text) + ' ' + size;
    case finding_kind::item_too_long:
        return "item " + std::string(f.text) + ' ' + size;
    case finding_kind::capital_item:
        return "capital " + std::string(f.text);
    case finding_kind::empty_number:
        return field + "empty";
    case finding_kind::not_plain_number:
        return field + '"' + std::string(f.text) + (f.value < 0 ? "\" negative " : "\" ") +
               std::to_string(f.value) +
               (f.hint == finding_hint::decimal_point  ? " point"
                : f.hint == finding_hint::other_digits ? " digits"
                                                       : "");
    case finding_kind::negative_number:
        return field + "negative " + std::to_string(f.value);
    case finding_kind::too_many_fields:
        return "fields " + std::to_string(f.fields) + " extra" +
               (f.hint == finding_hint::space_in_field ? " spaced"
                                                       : " [" + std::string(f.text) + ']');
    case finding_kind::duplicate_item:
        return "same item " + std::string(f.text) + " " + std::to_string(f.other_line);
    case finding_kind::duplicate_name:
        return "same name " + std::string(f.text) + " " + std::to_string(f.other_line);
    case finding_kind::rest_not_read:
        return "rest";
    }
    return "?";
}

// A finding in few words: its line, what it carries, and what it says the line comes to when
// that is other than taking it, e.g. "3 name a_long_name 33 skip". A finding whose kind skips
// its line says so.
std::string describe(const finding& f)
{
    EXPECT_TRUE(f.line_skipped || effect_of(f.kind) != finding_effect::skipped);
    const std::string does = f.line_skipped                                       ? " skip"
                             : effect_of(f.kind) == finding_effect::rest_not_read ? " stop"
                                                                                  : "";
    return std::to_string(f.line) + ' ' + words(f) + does;
}

void keep_finding(void* context, const finding& found)
{
    static_cast<std::vector<std::string>*>(context)->push_back(describe(found));
}

struct loaded_table {
    std::array<vendor_info, MAX_VENDORS> table{};
    loaded_file file;
    int count = 0;
    std::vector<std::string> findings;  // from loading, then from marking
};

loaded_table load(test_file file, std::size_t buffer_size = LINE_READ_SIZE)
{
    loaded_table result;
    file_read = &file;
    std::vector<char> buffer(buffer_size);
    const finding_sink sink{keep_finding, &result.findings};
    result.file = load_vendors({-1, read_file}, buffer, result.table, sink);
    result.count = result.file.count;
    const auto loaded = std::span(result.table).first(static_cast<std::size_t>(result.count));
    mark_duplicates(loaded);
    note_duplicates(loaded, result.file.line_of, sink);
    file_read = nullptr;
    return result;
}

loaded_table load(std::string text)
{
    return load(test_file{.text = std::move(text)});
}

std::string lines(int count, const char* prefix)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::string(prefix) + std::to_string(i) + " item" + std::to_string(i) + " 1 2\n";
    return text;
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
        // after the byte order mark at the start of the file, which is no part of the line
        {"\xef\xbb\xbfstall1 mango 30 25\n", "stall1", "mango", 30, 25},
        {"\xef\xbb\xbfv i 1 4567890123456789012345678901234567890123456\n", "v", "i", 1,
         2147483647},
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
    std::array<vendor_info, MAX_VENDORS> table{};
    // Texts longer than the new ones: no byte of them may be left after the new ones.
    table[0].name.fill('o');
    table[0].item.fill('o');
    table[0].income = 99;
    table[0].duplicate = 1;
    test_file file{.text = "stall1 mango 30 25\n"};
    file_read = &file;
    std::vector<char> buffer(LINE_READ_SIZE);
    ASSERT_EQ(load_vendors({-1, read_file}, buffer, table).count, 1);
    EXPECT_EQ(field_text(table[0].name), "stall1");
    EXPECT_EQ(field_text(table[0].item), "mango");
    EXPECT_EQ(table[0].income, 0);
    EXPECT_EQ(table[0].duplicate, 0);
}

TEST(load_vendors, NeedsABufferForAWholeReadAndLoadsNothingWithoutOne)
{
    test_file file{.text = lines(3, "v")};
    file_read = &file;
    std::array<vendor_info, MAX_VENDORS> table{};
    std::vector<char> short_buffer(LINE_READ_SIZE - 1);
    EXPECT_EQ(load_vendors({-1, read_file}, short_buffer, table).count, 0);
    EXPECT_EQ(load_vendors({-1, read_file}, {}, table).count, 0);
    EXPECT_EQ(field_text(table[0].name), "") << "the table must not be touched";
    EXPECT_TRUE(file.asked.empty()) << "the file must not have been read";
}

TEST(load_vendors, NotesEachLineItDoesNotTakeAsWrittenAndTellsTheLineOfEachRecord)
{
    const std::string twenty = lines(20, "v");
    const std::string bytes_49 = "a i 1 2" + std::string(42, ' ');
    std::string utf16_50;  // "a i 1 2", spaces, in UTF-16 without a mark: 50 bytes
    for (const char c : "a i 1 2" + std::string(18, ' '))
        utf16_50 += {c, '\0'};
    const struct {
        std::string text;
        std::vector<std::string> findings;
        std::vector<line_number> lines;  // of the records stored
        line_number skipped;
    } cases[] = {
        // clean: Unix and Windows line ends, blank lines, a last line without its newline
        {"a rice 1 2\nb tea 3 4\n", {}, {1, 2}, 0},
        {"a rice 1 2\r\nb tea 3 4\r\n", {}, {1, 2}, 0},
        {"\n   \n\r\n  \r\na rice +7 007", {}, {5}, 0},
        {bytes_49 + "\nb j" + bytes_49.substr(3), {}, {1, 2}, 0},
        // skipped
        {"a rice 1\nb tea 3 4\n", {"1 fields 3 skip"}, {2}, 1},
        {"a\trice\t1\t2\n", {"1 tab skip"}, {}, 1},
        // a field too long, with the characters that its limit holds
        {"twenty_characters_xy rice 1 2\n", {"1 name twenty_characters_xy 20 skip"}, {}, 1},
        {"a item16characters 1 2\n", {"1 item item16characters 16 skip"}, {}, 1},
        {"twenty_characters_xy item16characters 1 2\n",
         {"1 name twenty_characters_xy 20 skip", "1 item item16characters 16 skip"},
         {},
         1},
        {"s \xe0\xb8\xa1\xe0\xb8\xb0\xe0\xb8\xa1\xe0\xb9\x88\xe0\xb8\xa7\xe0\xb8\x87 1 2\n",
         {"1 item \xe0\xb8\xa1\xe0\xb8\xb0\xe0\xb8\xa1\xe0\xb9\x88\xe0\xb8\xa7\xe0\xb8\x87 18 "
          "skip"},
         {},
         1},
        // a character that ends on the limit fits; one that crosses it does not
        {"sixteen_letters_\xe0\xb8\x81x i 1 2\n",
         {"1 name sixteen_letters_\xe0\xb8\x81x 20 skip"},
         {},
         1},
        {"seventeen_letters\xe0\xb8\x81 i 1 2\n",
         {"1 name seventeen_letters\xe0\xb8\x81 20 skip"},
         {},
         1},
        {"a \xf0\x9f\xa5\xad\xf0\x9f\xa5\xad\xf0\x9f\xa5\xad\xf0\x9f\xa5\xad 1 2\n",
         {"1 item \xf0\x9f\xa5\xad\xf0\x9f\xa5\xad\xf0\x9f\xa5\xad\xf0\x9f\xa5\xad 16 skip"},
         {},
         1},
        // a line too long by its name or its item, held whole in its first 49 bytes, names them
        {"twenty_characters_xy rice 1 2" + std::string(25, ' ') + "\n",
         {"1 name twenty_characters_xy 20 skip"},
         {},
         1},
        {"a item_of_twenty_bytes 1 2" + std::string(30, ' ') + "\n",
         {"1 item item_of_twenty_bytes 20 skip"},
         {},
         1},
        {"\xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2\xe0\xb9\x83\xe0\xb8\x88"
         "\xe0\xb8\x94\x20\xe0\xb8\xa1\xe0\xb8\xb0\xe0\xb8\xa1\xe0\xb9\x88\xe0\xb8\xa7\xe0\xb8\x87"
         "\xe0\xb8\x94 10 40\n",
         {"1 name \xe0\xb8\xaa\xe0\xb8\xa1\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa2\xe0\xb9\x83\xe0\xb8"
          "\x88\xe0\xb8\x94 24 skip",
          "1 item \xe0\xb8\xa1\xe0\xb8\xb0\xe0\xb8\xa1\xe0\xb9\x88\xe0\xb8\xa7\xe0\xb8\x87\xe0\xb8"
          "\x94 21 skip"},
         {},
         1},
        // ... but not one that runs on past them, nor one after a NUL, which ends the text
        {"a " + std::string(50, 'y') + " 1 2\n", {"1 long 56 skip"}, {}, 1},
        {"a \0item_of_twenty_bytes 1 2"s + std::string(30, ' ') + "\n", {"1 long 57 skip"}, {}, 1},
        {"a rice 1 2 " + std::string(40, '3') + "\n", {"1 long 51 skip"}, {}, 1},
        // the byte order mark is no part of the first line: its bytes and its name start after
        {"\xef\xbb\xbfnineteen_characters i 1 2\n", {}, {1}, 0},
        {"\xef\xbb\xbf" + bytes_49 + "\nb j 1 2\n", {}, {1, 2}, 0},
        {"\xef\xbb\xbf\na rice 1 2\n", {}, {2}, 0},
        {"\xef\xbb\xbf", {}, {}, 0},
        {"\xef\xbb\xbf"
         "a rice 1 2\na tea 1 2\n",
         {"1 same name a 2", "2 same name a 1"},
         {1, 2},
         0},
        // ... and elsewhere is text
        {"a i 1 2\n\xef\xbb\xbfseventeen_letters i 1 2\n",
         {"2 name \xef\xbb\xbfseventeen_letters 20 skip"},
         {1},
         1},
        {"\xef\xbb\xbf\xef\xbb\xbf"
         "a rice 1 2\n",
         {},
         {1},
         0},
        {"a rice 1 2\n" + std::string(60, 'x') + "\nb tea 1 2\n", {"2 long 60 skip"}, {1, 3}, 1},
        {std::string(60, 'x'), {"1 long 60 skip"}, {}, 1},
        {bytes_49 + "\r\n", {"1 long 50 cr skip"}, {}, 1},
        {bytes_49 + " \r\n", {"1 long 51 skip"}, {}, 1},
        {"\xef\xbb\xbf" + std::string(60, 'x') + "\n", {"1 long 60 skip"}, {}, 1},
        // stored, with a note
        {"a rice 1 2\nb tea 1 2\0 junk\n"s, {"2 nul 9"}, {1, 2}, 0},
        // a line that a NUL cuts to nothing or to blanks has lost its fields
        {"a rice 1 2\n\0b tea 1 2\n"s, {"2 nul 0", "2 fields 0 skip"}, {1}, 1},
        {"a rice 1 2\n   \0b tea 1 2\n"s, {"2 nul 3", "2 fields 0 skip"}, {1}, 1},
        {"a Rice thirty 12kg\n",
         {"1 capital Rice", "1 stock \"thirty\" 0", "1 price \"12kg\" 12"},
         {1},
         0},
        {"a rice 1,000 -40\r\n", {"1 stock \"1,000\" 1", "1 price negative -40"}, {1}, 0},
        {"a rice -5kg 2\n", {"1 stock \"-5kg\" negative -5"}, {1}, 0},
        {"a rice 2147483648 -2147483648\n",
         {"1 stock \"2147483648\" 2147483647", "1 price negative -2147483648"},
         {1},
         0},
        {"a rice -2147483649 -0\n", {"1 stock \"-2147483649\" negative -2147483648"}, {1}, 0},
        {"v w 1 2\na rice - +\n", {"2 stock \"-\" 0", "2 price \"+\" 0"}, {1, 2}, 0},
        {"a rice +-5 -+5\n", {"1 stock \"+-5\" 0", "1 price \"-+5\" 0"}, {1}, 0},
        {"a rice 1 \n", {"1 price empty"}, {1}, 0},
        // more than four fields: those after the fourth are ignored; the line end is no field
        {"a rice 1 2 3\n", {"1 fields 5 extra [3]"}, {1}, 0},
        {"a rice 1 2 \r\nb tea 1 2 \n", {}, {1, 2}, 0},
        {"a b 1 2 c d 3 4", {"1 fields 8 extra [c d 3 4]"}, {1}, 0},
        // a stock that is no number before two that are: a space in a name or an item
        {"\xe0\xb8\x9b\xe0\xb9\x89\xe0\xb8\xb2 \xe0\xb8\x99\xe0\xb8\xb4\xe0\xb8\x94 rice 10 20\r\n",
         {"1 stock \"rice\" 0", "1 fields 5 extra spaced"},
         {1},
         0},
        {"a b c 10 x  \n", {"1 stock \"c\" 0", "1 fields 5 extra [x]"}, {1}, 0},
        {"v w 1 2\na b c x 10\n",
         {"2 stock \"c\" 0", "2 price \"x\" 0", "2 fields 5 extra [10]"},
         {1, 2},
         0},
        // a carriage return that ends no line, anywhere in the line, is its one note: the line
        // ends of an old Mac when the file ends in one
        {"a rice 1 2\rb tea 3 4\r", {"1 cr ends"}, {1}, 0},
        {"a rice 1 2\rb tea 3 4\r\n", {"1 cr"}, {1}, 0},
        {"a rice 1 2\rb tea 3 4\rc", {"1 cr"}, {1}, 0},
        {"a rice 1 2\r\r\n", {"1 cr"}, {1}, 0},
        {"a\rb\tc;d;e;f\n", {"1 cr skip"}, {}, 1},
        {"a rice 1 2\r", {}, {1}, 0},
        {bytes_49 + "\rx\n", {"1 cr skip"}, {}, 1},
        {bytes_49.substr(0, 48) + "\rx\n", {"1 cr skip"}, {}, 1},
        {bytes_49 + "\rx\r", {"1 cr ends skip"}, {}, 1},
        {bytes_49 + "\rx\r\n", {"1 cr skip"}, {}, 1},
        {bytes_49.substr(0, 48) + "\r\nb tea 1 2\n", {}, {1, 2}, 0},
        {bytes_49 + "xx\r\n", {"1 long 52 skip"}, {}, 1},
        {"a\rb" + std::string(57, 'x') + "\n", {"1 cr skip"}, {}, 1},
        // a separator other than spaces is the one note of its line: a tab wherever it is,
        // semicolons or commas where a line of too few fields splits into 4 at them, a space
        // separator but U+0020
        {"pim coconut\tmilk 5 20\n", {"1 tab"}, {1}, 0},
        {"malee rice 10 40\nsomchai\tdurian\t30\t25 a b c\n", {"2 tab skip"}, {1}, 1},
        {"somchai,mango,30,25\n", {"1 commas skip"}, {}, 1},
        {"somchai;mango;30;12,50\n", {"1 semicolons skip"}, {}, 1},
        {"somchai, mango, 30,\n", {"1 fields 3 skip"}, {}, 1},
        {"a;b;c\n", {"1 fields 1 skip"}, {}, 1},
        {"a b 1,000 2\n", {"1 stock \"1,000\" 1"}, {1}, 0},
        {"v w 1 2\nsomchai mango 30\xc2\xa0"
         "25\n",
         {"2 space 160 skip"},
         {1},
         1},
        {"a b\xe3\x80\x80"
         "c 1 2\n",
         {"1 space 12288"},
         {1},
         0},
        {"a\tb\0 c d e\n"s, {"1 nul 3", "1 tab skip"}, {}, 1},
        {"a rice\t1\n" + std::string(30, 'x') + "\t" + std::string(20, 'x') + "\n",
         {"1 tab skip", "2 tab skip"},
         {},
         2},
        // a heading row: the first line not blank, of four fields or more, with no digit of any
        // script in its stock and its price, however long the line is
        {"name item stock price\nsomchai mango 30 25\n", {"1 heading"}, {1, 2}, 0},
        {"\n  \r\nName Item Stock Price Notes\n", {"3 heading"}, {3}, 0},
        {"\xe0\xb8\x8a\xe0\xb8\xb7\xe0\xb9\x88\xe0\xb8\xad \xe0\xb8\xaa\xe0\xb8\xb4\xe0\xb8\x99"
         "\xe0\xb8\x84\xe0\xb9\x89\xe0\xb8\xb2 \xe0\xb8\x88\xe0\xb8\xb3\xe0\xb8\x99\xe0\xb8\xa7"
         "\xe0\xb8\x99 \xe0\xb8\xa3\xe0\xb8\xb2\xe0\xb8\x84\xe0\xb8\xb2\nb c 1 2\n",
         {"1 heading skip"},
         {2},
         1},
        {"name item " + std::string(40, 'x') + " price\n", {"1 heading skip"}, {}, 1},
        {"name item " + std::string(40, 'x') + "5 price\n", {"1 long 57 skip"}, {}, 1},
        {"name item " + std::string(40, 'x') + " p\xe0\xb9\x95\n", {"1 long 55 skip"}, {}, 1},
        {"name item stock\0 price\n"s, {"1 nul 15", "1 fields 3 skip"}, {}, 1},
        {"\0\nname item stock price\n"s,
         {"1 nul 0", "1 fields 0 skip", "2 stock \"stock\" 0", "2 price \"price\" 0"},
         {2},
         1},
        {"somchai mango 30 25\nname item stock price\n",
         {"2 stock \"stock\" 0", "2 price \"price\" 0"},
         {1, 2},
         0},
        {"a b \xe0\xb9\x93\xe0\xb9\x90 \xef\xbc\x92\n",
         {"1 stock \"\xe0\xb9\x93\xe0\xb9\x90\" 0 digits", "1 price \"\xef\xbc\x92\" 0 digits"},
         {1},
         0},
        {"a b 3 x\n", {"1 price \"x\" 0"}, {1}, 0},
        // ... and bytes that are no UTF-8 neither make a digit nor hide the one after them
        {"a b \xf0\x80\x80\x80\x80 x\n", {"1 not utf8", "1 heading"}, {1}, 0},
        {"a b \x80\x80\x80\x80\x80\xe0\xb9\x90 x\n",
         {"1 not utf8", "1 stock \"\x80\x80\x80\x80\x80\xe0\xb9\x90\" 0 digits", "1 price \"x\" 0"},
         {1},
         0},
        // a number with a fraction
        {"a b 30 12.50\n", {"1 price \"12.50\" 12 point"}, {1}, 0},
        {"a b -2. .5\n", {"1 stock \"-2.\" negative -2 point", "1 price \".5\" 0 point"}, {1}, 0},
        {"a b 1.2.3 1\n", {"1 stock \"1.2.3\" 1"}, {1}, 0},
        {"v w 1 2\na b . 1\n", {"2 stock \".\" 0"}, {1, 2}, 0},
        // bytes that are not UTF-8 (TIS-620): noted on the first line that has them
        {"a \xbb\xe9 1 2\nb \xa1 1 2\n", {"1 not utf8"}, {1, 2}, 0},
        {"a\xa1\nb \xa1 1 2\n", {"1 not utf8", "1 fields 1 skip"}, {2}, 1},
        // UTF-16, with its byte order mark or a NUL at every other byte of the first read's
        // first 50 bytes, line ends included: nothing is read
        {"\xff\xfe"
         "a\0 \0"s,
         {"1 utf16 stop"},
         {},
         0},
        {"\xfe\xff\0a\0 "s, {"1 utf16 stop"}, {}, 0},
        {"\xef\xbb\xbf\xfe\xff a 1 2\n", {"1 not utf8"}, {1}, 0},  // a mark of UTF-8 comes first
        {"a\0 \0i\0 \0001\0 \0002\0\n\0b\0"s, {"1 utf16 stop"}, {}, 0},
        {"\0a\0 \0i\0 \0001\0 \0002\0\n"s, {"1 utf16 stop"}, {}, 0},
        {"a\0\n\0"s, {"1 utf16 stop"}, {}, 0},
        {"\0\n"s, {"1 utf16 stop"}, {}, 0},
        {"\0"s, {"1 nul 0", "1 fields 0 skip"}, {}, 1},
        {"\n\0a\0 \0i\0 \0001\0 \0002\0\n\0"s, {"1 utf16 stop"}, {}, 0},
        {"\0\n\0a\0 \0i\0 \0001\0 \0002\0\n"s, {"1 utf16 stop"}, {}, 0},
        {utf16_50 + "UTF-8 past the first 50 bytes\n", {"1 utf16 stop"}, {}, 0},
        {utf16_50.substr(0, 49) + "x\n", {"1 long 50 skip"}, {}, 1},
        {"x\0\na rice 1 2\n"s, {"1 nul 1", "1 fields 1 skip"}, {2}, 1},
        {"\0\0\0\0 a\n"s, {"1 nul 0", "1 fields 0 skip"}, {}, 1},
        {"a\0\0\0b\0\n"s, {"1 nul 1", "1 fields 1 skip"}, {}, 1},
        {"ab\0c d 1 2\n"s, {"1 nul 2", "1 fields 1 skip"}, {}, 1},
        {"a rice 1 2\n\0a\0\n"s, {"2 nul 0", "2 fields 0 skip"}, {1}, 1},
        // set aside as duplicates, noted once loading is done
        {"a mango 1 2\nb rice 1 2\nc mango 1 2\n",
         {"1 same item mango 3", "3 same item mango 1"},
         {1, 2, 3},
         0},
        {"a mango 1 2\nbad\na rice 1 2\n",
         {"2 fields 1 skip", "1 same name a 3", "3 same name a 1"},
         {1, 3},
         1},
        {"a mango 1 2\na mango 1 2\nb mango 1 2\n",
         {"1 same item mango 2", "1 same name a 2", "2 same item mango 1", "2 same name a 1",
          "3 same item mango 1"},
         {1, 2, 3},
         0},
        // past the 20th vendor: one note where more follows, within one line's bytes
        {twenty + "\n  \r\n more\n", {"23 rest stop"}, {}, 0},
        {twenty + "x y 1 2\n", {"21 rest stop"}, {}, 0},
        {twenty + "\n \r\n", {}, {}, 0},
        {twenty + std::string(49, ' ') + "x", {"21 rest stop"}, {}, 0},
        {twenty + std::string(50, ' ') + "x", {}, {}, 0},
    };
    for (const auto& c : cases) {
        const loaded_table got = load(c.text);
        EXPECT_EQ(got.findings, c.findings) << "file: " << c.text;
        EXPECT_EQ(got.file.skipped, c.skipped) << "file: " << c.text;
        EXPECT_EQ(got.file.error, 0);
        if (got.count == MAX_VENDORS)
            continue;
        EXPECT_EQ(std::vector<line_number>(got.file.line_of.begin(),
                                           got.file.line_of.begin() + got.count),
                  c.lines)
            << "file: " << c.text;
    }
}

TEST(load_vendors, CountsTheCharactersBeforeANulAsUtf8AndEachOtherByteAsOne)
{
    const struct {
        std::string bytes;  // after 19 letters, before the NUL
        int characters;
        bool utf8;
    } cases[] = {
        {"\x7f", 1, true},
        {"\x80", 1, false},
        {"\xc1\xbf", 2, false},  // overlong
        {"\xc2\x80", 1, true},
        {"\xc2\xc0", 2, false},
        {"\xdf\xbf", 1, true},
        {"\xe0\xa0\x80", 1, true},
        {"\xe0\x9f\xbf", 3, false},  // overlong
        {"\xe1\x80", 2, false},      // cut short by the NUL
        {"\xe1\x80\x7f", 3, false},
        {"\xe1\x80\xc0", 3, false},
        {"\xed\x9f\xbf", 1, true},
        {"\xed\xa0\x80", 3, false},  // a surrogate
        {"\xed\xbf\xbf", 3, false},  // the last surrogate
        {"\xee\x80\x80", 1, true},
        {"\xef\xbf\xbf", 1, true},
        {"\xf0\x90\x80\x80", 1, true},
        {"\xf0\x8f\xbf\xbf", 4, false},  // overlong
        {"\xf4\x8f\xbf\xbf", 1, true},
        {"\xf4\x90\x80\x80", 4, false},  // past U+10FFFF
        {"\xf5\x80\x80\x80", 4, false},
        {"\xf8\x90\x80\x80", 4, false},  // no lead byte, though its bits would make U+10000
    };
    for (const auto& c : cases) {
        const std::string text = "nineteen_characters" + c.bytes;
        std::vector<std::string> findings{"1 nul " + std::to_string(19 + c.characters)};
        if (!c.utf8)
            findings.emplace_back("1 not utf8");
        findings.emplace_back("1 fields 1 skip");
        EXPECT_EQ(load(text + "\0 i 1 2\n"s).findings, findings) << "text: " << text;
    }
}

TEST(load_vendors, SkipsTheByteOrderMarkHoweverTheReadsCutTheFile)
{
    const std::string line = "v i 1 2" + std::string(42, ' ') + "\n";  // 49 bytes
    for (const std::size_t piece : {1, 2, 3, 4, 49, 52}) {
        const loaded_table got =
            load(test_file{.text = "\xef\xbb\xbf" + line + "w j 1 2\n", .piece = piece});
        ASSERT_EQ(got.count, 2) << "piece " << piece;
        EXPECT_EQ(field_text(got.table[0].name), "v") << "piece " << piece;
        EXPECT_EQ(got.findings, std::vector<std::string>{}) << "piece " << piece;
    }
}

TEST(load_vendors, ReadsAnOverLongLineToItsNewlineHoweverTheReadsCutIt)
{
    // Each read cut after `piece` bytes: a carriage return or the newline falls as the first or
    // the last byte of a block, or inside one.
    const std::string x55(55, 'x');
    const struct {
        std::string line;
        std::vector<std::string> findings;
    } cases[] = {
        {x55 + "\n", {"1 long 55 skip"}},
        {x55 + "\r\n", {"1 long 56 skip"}},
        {x55.substr(0, 49) + "\r\n", {"1 long 50 cr skip"}},
        {x55 + "\rx\n", {"1 cr skip"}},
        {x55 + "\r\r\n", {"1 cr skip"}},
        {"a\rb" + x55 + "\n", {"1 cr skip"}},
        {x55 + "\rx" + x55 + "\rx\n", {"1 cr skip"}},
        // a first line read whole for a heading: four fields or more, no digit in the stock or
        // the price, wherever the reads cut a field or a character
        {"name item" + x55 + " stock price\n", {"1 heading skip"}},
        {"name item " + x55 + "5 price\n", {"1 long 72 skip"}},
        {"name item " + x55 + " p\xe0\xb9\x95\n", {"1 long 70 skip"}},
        {"name item " + x55 + " price\xe0\xb9\n", {"1 heading skip"}},
        {"a b c d " + x55 + " 7\n", {"1 heading skip"}},
        {"a b c" + x55 + " 7 d\n", {"1 long 64 skip"}},
        {"a" + x55 + "\r b c d\n", {"1 cr skip"}},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {1, 2, 49, 50, 51, 55, 56, 57, 58, 4096}) {
            const loaded_table got =
                load(test_file{.text = c.line + "v i 1 2\n", .piece = piece}, 4096);
            EXPECT_EQ(got.findings, c.findings) << "piece " << piece << ", line: " << c.line;
            ASSERT_EQ(got.count, 1) << "piece " << piece << ", line: " << c.line;
            EXPECT_EQ(got.file.line_of[0], 2) << "piece " << piece << ", line: " << c.line;
        }
    }
}

TEST(load_vendors, TriesAnInterruptedReadAgainAndStopsAtOneThatFails)
{
    const std::string ten = lines(10, "v");  // 13 bytes a line
    const struct {
        test_file file;
        std::size_t buffer;
        int count;
        int error;
        std::size_t reads;
    } cases[] = {
        {{.text = ten, .fail_at = 1, .fail_errno = EINTR}, 4096, 10, 0, 3},
        // the second block fails: the line it cut is no line, and nothing more is read
        {{.text = ten, .piece = 64, .fail_at = 2, .fail_errno = EIO}, 4096, 4, EIO, 2},
        {{.text = std::string(49, 'x'), .piece = 49, .fail_at = 2, .fail_errno = EIO},
         4096,
         0,
         EIO,
         2},
        // nor is a byte order mark on a line that a failed read cuts
        {{.text = "\xef\xbb\xbf" + lines(1, "v"), .piece = 5, .fail_at = 2, .fail_errno = EIO},
         4096,
         0,
         EIO,
         2},
        // an over-long line that a failed read cuts is not noted
        {{.text = std::string(60, 'x') + "\n", .piece = 55, .fail_at = 2, .fail_errno = EIO},
         4096,
         0,
         EIO,
         2},
        {{.text = "a\rb" + std::string(57, 'x') + "\n",
          .piece = 55,
          .fail_at = 2,
          .fail_errno = EIO},
         4096,
         0,
         EIO,
         2},
        // the read that looks past the 20th vendor
        {{.text = lines(20, "v"), .fail_at = 2, .fail_errno = EIO}, 4096, 20, EIO, 2},
    };
    for (const auto& c : cases) {
        const loaded_table got = load(c.file, c.buffer);
        EXPECT_EQ(got.count, c.count) << "fail at " << c.file.fail_at;
        EXPECT_EQ(got.file.error, c.error) << "fail at " << c.file.fail_at;
        EXPECT_EQ(got.findings, std::vector<std::string>{}) << "fail at " << c.file.fail_at;
    }
}

TEST(load_vendors, ReadsInBlocksAndLooksAtMostOneLinePastTheTwentiethVendor)
{
    const std::string twenty = lines(20, "v");
    // The 20 lines come in one read; a gigabyte line may follow, of which one line is read.
    test_file file{.text = twenty + std::string(100000, 'x'), .piece = twenty.size()};
    const loaded_table got = load(file, 100000);
    file_read = &file;
    std::vector<char> buffer(100000);
    std::array<vendor_info, MAX_VENDORS> table{};
    EXPECT_EQ(load_vendors({-1, read_file}, buffer, table).count, 20);
    EXPECT_EQ(file.asked, (std::vector<std::size_t>{4096, LINE_READ_SIZE}));
    EXPECT_EQ(got.findings, std::vector<std::string>{"21 rest stop"});

    // When those reads come short, each asks only for what is left of the line's bytes.
    ASSERT_EQ(twenty.size() % 35, 0U);
    test_file trickle{.text = twenty + std::string(100, ' '), .piece = 35};
    file_read = &trickle;
    EXPECT_EQ(load_vendors({-1, read_file}, buffer, table).count, 20);
    EXPECT_EQ(std::vector<std::size_t>(trickle.asked.end() - 2, trickle.asked.end()),
              (std::vector<std::size_t>{LINE_READ_SIZE, 15}));

    // An over-long line is read to its end in blocks, across a block that starts at its newline.
    test_file split{.text = std::string(100, 'x') + "\nv i 1 2\n", .piece = 100};
    const loaded_table after_split = load(split, 4096);
    EXPECT_EQ(after_split.findings, std::vector<std::string>{"1 long 100 skip"});
    EXPECT_EQ(after_split.count, 1);
}

TEST(load_vendors, ADirectoryFailsToBeRead)
{
    const int dir = open("/", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    std::array<vendor_info, MAX_VENDORS> table{};
    std::vector<char> buffer(line_buffer_size(dir));
    EXPECT_EQ(buffer.size(), LINE_READ_SIZE);
    const loaded_file got = load_vendors({dir, ::read}, buffer, table);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(got.error, EISDIR);
    close(dir);
}

TEST(line_buffer_size, IsTheFileLengthButNeverLessThanOneRead)
{
    char path[] = "/tmp/marketday_test_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string line = "stall1 mango 30 25\n";
    ASSERT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    EXPECT_EQ(line_buffer_size(fd), LINE_READ_SIZE);
    const std::string more(1000, 'x');
    ASSERT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    EXPECT_EQ(line_buffer_size(fd), 1019U);
    close(fd);
    std::remove(path);

    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    EXPECT_EQ(line_buffer_size(ends[0]), LINE_READ_SIZE);
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(line_buffer_size(-1), LINE_READ_SIZE) << "what cannot be measured";
}

}  // namespace
