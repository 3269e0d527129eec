#include "console_input.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the console under test wrote, one entry per write call.
std::vector<std::string> writes;

ssize_t record_write(int /*fd*/, const void* from, std::size_t size)
{
    writes.emplace_back(static_cast<const char*>(from), size);
    return static_cast<ssize_t>(size);
}

// Typed text for the reads below: each read hands out at most `piece` bytes of it.
std::string typed;
std::size_t typed_at = 0;
std::size_t piece = CONSOLE_BLOCK_SIZE;
int reads = 0;

ssize_t read_typed(int /*fd*/, void* into, std::size_t size)
{
    ++reads;
    const std::size_t n = std::min({size, piece, typed.size() - typed_at});
    typed.copy(static_cast<char*>(into), n, typed_at);
    typed_at += n;
    return static_cast<ssize_t>(n);
}

// A console whose answers come from `text`, `each_read` bytes at a time, and whose input
// descriptor is a pipe that either says it has input ready or that a read would wait.
struct fed_console {
    std::array<int, 2> pipe_ends{};
    std::unique_ptr<console> io = std::make_unique<console>();

    explicit fed_console(std::string text, std::size_t each_read = CONSOLE_BLOCK_SIZE,
                         bool input_ready = true)
    {
        typed = std::move(text);
        typed_at = 0;
        piece = each_read;
        reads = 0;
        writes.clear();
        EXPECT_EQ(pipe(pipe_ends.data()), 0);
        if (input_ready) {
            EXPECT_EQ(write(pipe_ends[1], "x", 1), 1);
        }
        start_console(*io, pipe_ends[0], -1, read_typed, record_write);
    }
    ~fed_console()
    {
        close(pipe_ends[0]);
        close(pipe_ends[1]);
    }
    fed_console(const fed_console&) = delete;
    fed_console& operator=(const fed_console&) = delete;
};

struct read_back {
    std::vector<std::string> lines;  // each read's text
    std::vector<int> counts;         // each read's return value
};

// Reads `text` with getstr until the end of input is reported, keeping at most `limit`
// characters, with reads of at most `each_read` bytes.
read_back read_all(const std::string& text, std::size_t limit,
                   std::size_t each_read = CONSOLE_BLOCK_SIZE)
{
    const fed_console fed(text, each_read);
    read_back result;
    std::vector<char> buffer(limit + 1, 'x');
    for (int count = 0; count != END_OF_INPUT;) {
        count = getstr(*fed.io, buffer);
        result.counts.push_back(count);
        result.lines.emplace_back(buffer.data(), count == END_OF_INPUT ? 0 : count);
    }
    return result;
}

TEST(getstr, ReadsLinesAsTypedWhateverTheSizeOfEachRead)
{
    const struct {
        std::string text;
        std::size_t limit;
        std::vector<std::string> lines;
        std::vector<int> counts;
    } cases[] = {
        {"rice\n\n  3 bags \r\n", 100, {"rice", "", "  3 bags \r", ""}, {4, 0, 10, END_OF_INPUT}},
        // the rest of a line over the limit is dropped, the newline with it
        {"123456789012\n1234567890\nnext\n",
         10,
         {"1234567890", "1234567890", "next", ""},
         {10, 10, 4, END_OF_INPUT}},
        {"done", 100, {"done", ""}, {4, END_OF_INPUT}},  // a last line without its newline
        {"", 10, {""}, {END_OF_INPUT}},
        {std::string("a\0b\n", 4), 10, {std::string("a\0b", 3), ""}, {3, END_OF_INPUT}},
        {"\n\n", 0, {"", "", ""}, {0, 0, END_OF_INPUT}},
    };
    for (const auto& c : cases) {
        for (const std::size_t each_read :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, CONSOLE_BLOCK_SIZE}) {
            const read_back got = read_all(c.text, c.limit, each_read);
            EXPECT_EQ(got.lines, c.lines) << "text: " << c.text << ", reads of " << each_read;
            EXPECT_EQ(got.counts, c.counts) << "text: " << c.text << ", reads of " << each_read;
        }
    }
}

TEST(getstr, ReadsInLargeBlocksAndNeverAgainAfterTheEnd)
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "item07\n2\n";
    const fed_console fed(text);
    std::array<char, 101> line{};
    int lines = 0;
    while (getstr(*fed.io, line) != END_OF_INPUT)
        ++lines;
    EXPECT_EQ(lines, 40000);
    EXPECT_EQ(reads, static_cast<int>(text.size() / CONSOLE_BLOCK_SIZE) + 2);
    EXPECT_EQ(getstr(*fed.io, line), END_OF_INPUT);
    EXPECT_EQ(reads, static_cast<int>(text.size() / CONSOLE_BLOCK_SIZE) + 2)
        << "the end of input is not read for again";
}

TEST(console, HoldsTheOutputUntilTheNextReadWouldWait)
{
    std::array<char, 11> line{};
    {
        const fed_console ready("rice\n3\n");
        put(*ready.io, "What? ");
        ASSERT_EQ(getstr(*ready.io, line), 4);
        put(*ready.io, "How many? ");
        ASSERT_EQ(getstr(*ready.io, line), 1);
        EXPECT_TRUE(writes.empty()) << "answers were at hand, so nothing had to be shown yet";
        EXPECT_TRUE(flush(*ready.io));
        EXPECT_EQ(writes, (std::vector<std::string>{"What? How many? "}));
    }
    const fed_console waiting("rice\n", CONSOLE_BLOCK_SIZE, false);
    put(*waiting.io, "What? ");
    ASSERT_EQ(getstr(*waiting.io, line), 4);
    EXPECT_EQ(writes, (std::vector<std::string>{"What? "})) << "the prompt must come first";
}

TEST(console, PrintsLikePrintf)
{
    const fed_console fed("");
    EXPECT_EQ(print(*fed.io, "You owe %s a total of %d baht.\n", "stall2", 120), 36U);
    EXPECT_EQ(print(*fed.io, "%d|%d|%d|%s|", INT32_MIN, INT32_MAX, 0, ""), 26U);
    EXPECT_EQ(print(*fed.io, "no fields\n"), 10U);
    EXPECT_TRUE(flush(*fed.io));
    EXPECT_EQ(writes, (std::vector<std::string>{"You owe stall2 a total of 120 baht.\n"
                                                "-2147483648|2147483647|0||no fields\n"}));
}

TEST(console, WritesALongTextInFullBlocksInOrder)
{
    const fed_console fed("");
    std::string text;
    for (int i = 0; text.size() < 3 * CONSOLE_BLOCK_SIZE; ++i)
        text += std::to_string(i) + ' ';
    put(*fed.io, text.substr(0, 10));
    put(*fed.io, text.substr(10));
    EXPECT_TRUE(flush(*fed.io));
    std::string written;
    for (const std::string& w : writes)
        written += w;
    EXPECT_EQ(written, text);
    EXPECT_EQ(writes.size(), text.size() / CONSOLE_BLOCK_SIZE + 1);
    EXPECT_EQ(writes[0].size(), CONSOLE_BLOCK_SIZE);
}

int write_calls = 0;

ssize_t write_one_byte_after_interruption(int /*fd*/, const void* from, std::size_t /*size*/)
{
    if (++write_calls % 2 == 1) {
        errno = EINTR;
        return -1;
    }
    writes.emplace_back(static_cast<const char*>(from), 1);
    return 1;
}

ssize_t write_to_full_disk(int /*fd*/, const void* /*from*/, std::size_t /*size*/)
{
    ++write_calls;
    errno = ENOSPC;
    return -1;
}

TEST(console, FinishesShortAndInterruptedWritesAndRemembersAFailedOne)
{
    const fed_console fed("rice\n", CONSOLE_BLOCK_SIZE, false);
    fed.io->write = write_one_byte_after_interruption;
    write_calls = 0;
    put(*fed.io, "abc");
    EXPECT_TRUE(flush(*fed.io));
    EXPECT_EQ(writes, (std::vector<std::string>{"a", "b", "c"}));

    fed.io->write = write_to_full_disk;
    write_calls = 0;
    put(*fed.io, "What? ");
    std::array<char, 11> line{};
    ASSERT_EQ(getstr(*fed.io, line), 4) << "the dialogue goes on after a failed write";
    EXPECT_EQ(write_calls, 1);
    put(*fed.io, "more");
    EXPECT_FALSE(flush(*fed.io)) << "a failure in the middle of the day is not forgotten";
    EXPECT_EQ(write_calls, 1) << "nothing is written once a write has failed";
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
