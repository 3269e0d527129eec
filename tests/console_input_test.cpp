#include "console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct read_back {
    std::vector<std::string> lines;  // each read's text
    std::vector<int> counts;         // each read's return value
};

// Reads `typed` with getstr until the end of input is reported, keeping at most `limit` characters.
read_back read_all(const std::string& typed, std::size_t limit)
{
    read_back result;
    std::string copy = typed;
    std::FILE* in =
        copy.empty() ? std::fopen("/dev/null", "r") : fmemopen(copy.data(), copy.size(), "r");
    std::vector<char> buffer(limit + 1, 'x');
    for (int count = 0; count != END_OF_INPUT;) {
        count = getstr(in, buffer);
        result.counts.push_back(count);
        result.lines.emplace_back(buffer.data());
    }
    std::fclose(in);
    return result;
}

TEST(getstr, StoresLinesWithoutTheirNewline)
{
    const read_back got = read_all("rice\n\n  3 bags \r\n", 100);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"rice", "", "  3 bags \r", ""}));
    EXPECT_EQ(got.counts, (std::vector<int>{4, 0, 10, END_OF_INPUT}));
}

TEST(getstr, KeepsAtMostTheLimitAndDropsTheRestOfTheLine)
{
    const read_back got = read_all("123456789012\n1234567890\nnext\n", 10);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"1234567890", "1234567890", "next", ""}));
    EXPECT_EQ(got.counts, (std::vector<int>{10, 10, 4, END_OF_INPUT}));
}

TEST(getstr, ALastLineWithoutNewlineIsStillALine)
{
    const read_back got = read_all("done", 100);
    EXPECT_EQ(got.lines, (std::vector<std::string>{"done", ""}));
    EXPECT_EQ(got.counts, (std::vector<int>{4, END_OF_INPUT}));
}

TEST(getstr, EmptyInputIsTheEndAtOnce)
{
    const read_back got = read_all("", 10);
    EXPECT_EQ(got.counts, (std::vector<int>{END_OF_INPUT}));
    EXPECT_EQ(got.lines, (std::vector<std::string>{""}));
}

TEST(strnlower, LowersOnlyTheLettersAToZ)
{
    const struct {
        std::string text;
        std::string lowered;
    } cases[] = {
        {"MANGO", "mango"},
        {"Mango2", "mango2"},
        {"r!CE \t-_[]@", "r!ce \t-_[]@"},
        {"\xC3\x89T\xC9", "\xC3\x89t\xC9"},  // bytes above 127 stay as they are
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        strnlower(text);
        EXPECT_EQ(text, c.lowered) << "input: " << c.text;
    }
}

TEST(strnlower, ChangesOnlyTheFirstNCharacters)
{
    std::string text = "RICE AND MANGO";
    strnlower(std::span(text).first(4));
    EXPECT_EQ(text, "rice AND MANGO");
}

}  // namespace
