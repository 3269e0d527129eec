#include "console_input.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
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

// A console whose answers come from `text`, `each_read` bytes at a time. Its descriptors are
// the two ends of a pipe with a byte in it, so that poll finds the input readable and the
// output writable at once.
struct fed_console {
    std::array<int, 2> pipe_ends{};
    std::unique_ptr<console> io = std::make_unique<console>();

    explicit fed_console(std::string text, std::size_t each_read = CONSOLE_BLOCK_SIZE)
    {
        typed = std::move(text);
        typed_at = 0;
        piece = each_read;
        reads = 0;
        writes.clear();
        EXPECT_EQ(pipe(pipe_ends.data()), 0);
        EXPECT_EQ(write(pipe_ends[1], "x", 1), 1);
        start_console(*io, pipe_ends[0], pipe_ends[1], read_typed, record_write);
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
        EXPECT_EQ(buffer[count == END_OF_INPUT ? 0 : count], '\0') << "the text is terminated";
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
        // a read shorter than the one before: what the block held past it is no part of a line
        {"123456\na\nbc", 100, {"123456", "a", "bc", ""}, {6, 1, 2, END_OF_INPUT}},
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

TEST(getstr, TellsWhetherTheWholeLineEndedInACarriageReturn)
{
    // Each line of `text`, and whether it ended in one, kept or cut.
    const std::string text = "\n\r\na\r\nab\n\rb\n12345678901\r\n1234\r56789012\na\r";
    const std::vector<bool> ended_in_cr = {false, true, true, false, false, true, false, true};
    for (const std::size_t each_read :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, CONSOLE_BLOCK_SIZE}) {
        const fed_console fed(text, each_read);
        std::array<char, 11> line{};
        std::vector<bool> got;
        while (getstr(*fed.io, line) != END_OF_INPUT)
            got.push_back(fed.io->ended_in_cr);
        EXPECT_EQ(got, ended_in_cr) << "reads of " << each_read;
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

TEST(console, WritesWhatIsHeldBeforeEachReadAndOnlyThen)
{
    std::array<char, 11> line{};
    const fed_console fed("rice\n3\n");
    put(fed.io->out, "What? ");
    ASSERT_EQ(getstr(*fed.io, line), 4);
    EXPECT_EQ(writes, (std::vector<std::string>{"What? "})) << "the prompt must come first";
    put(fed.io->out, "How many? ");
    ASSERT_EQ(getstr(*fed.io, line), 1);
    EXPECT_EQ(writes.size(), 1U) << "the answer was at hand: no read, so nothing written";
    EXPECT_TRUE(flush(fed.io->out));
    EXPECT_EQ(writes, (std::vector<std::string>{"What? ", "How many? "}));
    EXPECT_TRUE(flush(fed.io->out));
    EXPECT_EQ(writes.size(), 2U) << "nothing is held twice";
}

TEST(console, PrintsLikePrintf)
{
    const fed_console fed("");
    EXPECT_EQ(print(fed.io->out, "You owe %s a total of %d baht.\n", "stall2", 120), 36U);
    EXPECT_EQ(print(fed.io->out, "%d|%d|%d|%s|", INT32_MIN, INT32_MAX, 0, ""), 26U);
    EXPECT_EQ(print(fed.io->out, "no fields\n"), 10U);
    EXPECT_TRUE(flush(fed.io->out));
    EXPECT_EQ(writes, (std::vector<std::string>{"You owe stall2 a total of 120 baht.\n"
                                                "-2147483648|2147483647|0||no fields\n"}));
}

TEST(output_end, HoldsWhatItIsGivenUntilFlushedAndThenWritesItInOneWrite)
{
    // Standard error's messages are held so and written by their caller's flush, each whole.
    writes.clear();
    const auto err = std::make_unique<output_end>();
    start_output(*err, -1, record_write);
    put(*err, "");
    put(*err, "marketday: ");
    print(*err, "%d %s:%d: two\nlines\n", 7, "m\x1b.txt", 6);
    put_visible(*err, "raw\n");
    EXPECT_TRUE(writes.empty()) << "nothing is written before the flush";
    EXPECT_TRUE(flush(*err));
    EXPECT_EQ(writes, (std::vector<std::string>{"marketday: 7 m\x1b.txt:6: two\nlines\nraw\n"}));
    EXPECT_TRUE(flush(*err));
    EXPECT_EQ(writes.size(), 1U) << "nothing is written twice";
}

TEST(console, PrintsWhatMeetsTheEndOfTheBlockWholeAndInOrder)
{
    // The block is left with `room` bytes free, fewer than, as many as and more than what the
    // next text or number takes: each goes in whole, past the block's end into the next.
    const std::string line = "-9223372036854775808|a text|42\n";
    for (const std::size_t room : {0, 1, 2, 6, 19, 20, 21, 22, 27, 31, 32}) {
        const fed_console fed("");
        const std::string filler(CONSOLE_BLOCK_SIZE - room, '.');
        put(fed.io->out, filler);
        EXPECT_EQ(print(fed.io->out, "%d|%s|%d\n", std::int64_t{INT64_MIN}, "a text", 42),
                  line.size());
        EXPECT_TRUE(flush(fed.io->out));
        std::string written;
        for (const std::string& w : writes)
            written += w;
        EXPECT_EQ(written, filler + line) << "room " << room;
        EXPECT_EQ(writes[0].size(),
                  room < line.size() ? CONSOLE_BLOCK_SIZE : filler.size() + line.size())
            << "room " << room;
    }
}

TEST(console, WritesALongTextInFullBlocksInOrder)
{
    const fed_console fed("");
    std::string text;
    for (int i = 0; text.size() < 3 * CONSOLE_BLOCK_SIZE; ++i)
        text += std::to_string(i) + ' ';
    put(fed.io->out, text.substr(0, 10));
    put(fed.io->out, text.substr(10));
    EXPECT_TRUE(flush(fed.io->out));
    std::string written;
    for (const std::string& w : writes)
        written += w;
    EXPECT_EQ(written, text);
    EXPECT_EQ(writes.size(), text.size() / CONSOLE_BLOCK_SIZE + 1);
    EXPECT_EQ(writes[0].size(), CONSOLE_BLOCK_SIZE);
}

// A system call that answers from a script: each entry is a byte count to pass on (at most
// what was asked), or a negative errno to fail with. Past the script it passes everything. A
// call that succeeds leaves errno as it was, which the script sets to `stale`.
struct scripted_calls {
    std::vector<int> answers;
    int stale = 0;
    std::size_t next = 0;
    int calls = 0;

    ssize_t answer(std::size_t size)
    {
        ++calls;
        if (next == answers.size())
            return static_cast<ssize_t>(size);
        const int a = answers[next++];
        errno = a < 0 ? -a : stale;
        if (a < 0)
            return -1;
        return std::min<ssize_t>(a, static_cast<ssize_t>(size));
    }
};

scripted_calls write_script;

ssize_t scripted_write(int /*fd*/, const void* from, std::size_t size)
{
    const ssize_t done = write_script.answer(size);
    if (done > 0)
        writes.emplace_back(static_cast<const char*>(from), static_cast<std::size_t>(done));
    return done;
}

TEST(console, FinishesShortInterruptedAndWouldBlockWritesAndRemembersAFailedOne)
{
    const struct {
        std::vector<int> answers;
        int stale;
        std::vector<std::string> writes;
        bool written;
        int calls;
    } cases[] = {
        {{1, 1, 1}, 0, {"a", "b", "c"}, true, 3},                   // short writes are progress
        {{-EINTR, -EAGAIN, -EWOULDBLOCK, 3}, 0, {"abc"}, true, 4},  // retried, the last after poll
        // a write that writes nothing is a failure, whatever errno was left from before
        {{2, 0}, EINTR, {"ab"}, false, 2},
        {{2, 0}, EAGAIN, {"ab"}, false, 2},
        {{-ENOSPC}, 0, {}, false, 1},
        {{-EIO}, 0, {}, false, 1},
    };
    for (const auto& c : cases) {
        const fed_console fed("");
        fed.io->out.write = scripted_write;
        write_script = {c.answers, c.stale};
        put(fed.io->out, "abc");
        EXPECT_EQ(flush(fed.io->out), c.written) << "case " << &c - cases;
        EXPECT_EQ(writes, c.writes) << "case " << &c - cases;
        EXPECT_EQ(write_script.calls, c.calls) << "case " << &c - cases;
    }
}

TEST(console, StopsAtTheFirstFailedWriteAndReadsNothingMore)
{
    std::array<char, 11> line{};
    {
        // The prompt cannot be written: its answer is never read.
        const fed_console fed("rice\n");
        fed.io->out.write = scripted_write;
        write_script = {{-ENOSPC}};
        put(fed.io->out, "What? ");
        EXPECT_EQ(getstr(*fed.io, line), END_OF_INPUT);
        EXPECT_EQ(reads, 0);
        put(fed.io->out, "more");
        EXPECT_FALSE(flush(fed.io->out)) << "a failure in the middle of the day is not forgotten";
        EXPECT_EQ(write_script.calls, 1) << "nothing is written once a write has failed";
    }
    // Answers read ahead are not used once a write has failed, and are left to be given back.
    const fed_console fed("rice\n3\n");
    fed.io->out.write = scripted_write;
    write_script = {{6, -EPIPE}};
    put(fed.io->out, "What? ");
    ASSERT_EQ(getstr(*fed.io, line), 4);
    put(fed.io->out, "How many? ");
    EXPECT_FALSE(flush(fed.io->out));
    EXPECT_EQ(getstr(*fed.io, line), END_OF_INPUT);
    EXPECT_EQ(fed.io->unused.size(), 2U);
}

scripted_calls read_script;

ssize_t scripted_read(int fd, void* into, std::size_t size)
{
    const ssize_t allowed = read_script.answer(size);
    return allowed <= 0 ? allowed : read_typed(fd, into, static_cast<std::size_t>(allowed));
}

TEST(console, WaitsOnReadsThatWouldBlockAndReportsOnesThatFail)
{
    const struct {
        std::vector<int> answers;
        std::vector<std::string> lines;
        int error;
        int calls;
    } cases[] = {
        {{-EINTR, -EAGAIN, -EWOULDBLOCK}, {"rice", "3"}, 0, 5},  // then the text, then its end
        {{3, -EAGAIN, 100}, {"rice", "3"}, 0, 4},
        {{-EIO}, {}, EIO, 1},
        {{3, -ECONNRESET}, {}, ECONNRESET, 2},  // a line that a failure cut short is no answer
        {{5, -ECONNRESET}, {"rice"}, ECONNRESET, 2},  // one whole before it is
    };
    for (const auto& c : cases) {
        const fed_console fed("rice\n3\n");
        fed.io->read = scripted_read;
        read_script = {c.answers};
        std::vector<std::string> lines;
        std::array<char, 11> line{};
        for (int n = 0; (n = getstr(*fed.io, line)) != END_OF_INPUT;)
            lines.emplace_back(line.data(), static_cast<std::size_t>(n));
        EXPECT_EQ(lines, c.lines) << "case " << &c - cases;
        EXPECT_EQ(fed.io->in_error, c.error) << "case " << &c - cases;
        EXPECT_EQ(getstr(*fed.io, line), END_OF_INPUT);
        EXPECT_EQ(read_script.calls, c.calls) << "case " << &c - cases << ": no read after the end";
    }
}

// Counted once each call has returned, so another thread that sees the count knows the call
// is over. Past a thousand calls they fail, so that a console that loops instead of waiting
// fails its test rather than hang it.
std::atomic<int> system_calls = 0;
constexpr int CALLS_AT_MOST = 1000;

// Whether the call about to be made is one too many; it then fails with EIO.
bool one_too_many()
{
    if (system_calls < CALLS_AT_MOST)
        return false;
    errno = EIO;
    return true;
}

ssize_t counted_read(int fd, void* into, std::size_t size)
{
    const ssize_t got = one_too_many() ? -1 : ::read(fd, into, size);
    ++system_calls;
    return got;
}

ssize_t counted_write(int fd, const void* from, std::size_t size)
{
    const ssize_t done = one_too_many() ? -1 : ::write(fd, from, size);
    ++system_calls;
    return done;
}

TEST(console, AReadOfATerminalThatHungUpFailsWithTheTerminalsReason)
{
    // A read that the hang-up cuts short fails with EIO, and one after it gives 0: both are a
    // terminal that hung up, not an input/output error, nor the end of input.
    for (const int answer : {-EIO, 0}) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        close(master);
        const auto io = std::make_unique<console>();
        start_console(*io, terminal, -1, scripted_read, record_write);
        read_script = {{answer}};
        std::array<char, 11> line{};
        EXPECT_EQ(getstr(*io, line), END_OF_INPUT);
        EXPECT_EQ(io->in_error, TERMINAL_HUNG_UP) << "a read that gave " << answer;
        close(terminal);
    }
}

TEST(console, WaitsInPollNotInALoopOfCalls)
{
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe2(ends.data(), O_NONBLOCK), 0);
    const auto io = std::make_unique<console>();
    start_console(*io, ends[0], ends[1], counted_read, counted_write);

    // Nothing to read for a while: the read waits in poll first, and the one read that poll
    // wakes for is all, however slow the machine.
    system_calls = 0;
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(::write(ends[1], "rice\n", 5), 5);
    });
    std::array<char, 11> line{};
    EXPECT_EQ(getstr(*io, line), 4);
    typist.join();
    EXPECT_EQ(system_calls, 1);

    // A pipe too full to take more for a while: the writes wait for room in poll.
    const std::string text(4 * CONSOLE_BLOCK_SIZE, 'x');
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<char> block(text.size());
        for (std::size_t got = 0; got < text.size();) {
            const ssize_t n = ::read(ends[0], block.data(), block.size());
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    });
    system_calls = 0;
    put(io->out, text);
    EXPECT_TRUE(flush(io->out));
    reader.join();
    // poll finds a pipe writable once a page of it is free, so each write that waited writes a
    // page at least: at most one failed and one done write per page, however slow the reader.
    EXPECT_LE(system_calls, 2 * static_cast<int>(text.size() / PIPE_BUF) + 2)
        << "a full pipe is waited for, not written to again and again";
    close(ends[0]);
    close(ends[1]);
}

TEST(console, APollThatFailsFailsTheCallThatWaited)
{
    // With no descriptor allowed, poll fails with EINVAL, while a non-blocking pipe answers
    // EAGAIN: the read and the write that wait must fail, not try again for ever.
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe2(ends.data(), O_NONBLOCK), 0);
    while (::write(ends[1], "x", 1) == 1) {
    }
    const auto io = std::make_unique<console>();
    start_console(*io, ends[0], ends[1], counted_read, counted_write);
    const std::string text = "What? ";
    put(io->out, text);
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    rlimit none = limit;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    system_calls = 0;
    const bool written = flush(io->out);
    const int calls_to_write = system_calls;
    // Emptied, the pipe answers reads with EAGAIN.
    start_console(*io, ends[0], ends[1], counted_read, counted_write);
    std::array<char, 4096> block{};
    while (::read(ends[0], block.data(), block.size()) > 0) {
    }
    system_calls = 0;
    std::array<char, 11> line{};
    const int read = getstr(*io, line);
    const int calls_to_read = system_calls;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_FALSE(written);
    EXPECT_EQ(calls_to_write, 1);
    EXPECT_EQ(read, END_OF_INPUT);
    EXPECT_EQ(io->in_error, EINVAL);
    EXPECT_EQ(calls_to_read, 0) << "the read waits first, and poll failed";
    close(ends[0]);
    close(ends[1]);
}

TEST(console, StartsAfreshWhenStartedAgain)
{
    std::array<char, 11> line{};
    {
        // Once a read has failed and a write too, with text held.
        const fed_console fed("rice\n");
        fed.io->read = scripted_read;
        read_script = {{-EIO}};
        fed.io->out.write = scripted_write;
        write_script = {{-ENOSPC}};
        ASSERT_EQ(getstr(*fed.io, line), END_OF_INPUT);
        put(fed.io->out, "What? ");
        EXPECT_FALSE(flush(fed.io->out));
        put(fed.io->out, "held");
        start_console(*fed.io, fed.pipe_ends[0], fed.pipe_ends[1], read_typed, record_write);
        EXPECT_EQ(fed.io->in_error, 0);
        EXPECT_EQ(getstr(*fed.io, line), 4) << "input is read again";
        EXPECT_TRUE(flush(fed.io->out)) << "the failed write is forgotten";
        EXPECT_TRUE(writes.empty()) << "and so is the text held before";
    }
    // With answers read but not yet handed out.
    const fed_console fed("rice\nmore\n");
    ASSERT_EQ(getstr(*fed.io, line), 4);
    typed = "tea\n";
    typed_at = 0;
    start_console(*fed.io, fed.pipe_ends[0], fed.pipe_ends[1], read_typed, record_write);
    EXPECT_EQ(getstr(*fed.io, line), 3);
    EXPECT_EQ(std::string(line.data()), "tea") << "the old block is not handed out";
}

TEST(console, GivesBackWhatItReadAheadToASeekableInput)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const int fd = fileno(file);
    ASSERT_EQ(::write(fd, "rice\n3\ndone\nrest\n", 17), 17);
    const auto io = std::make_unique<console>();
    std::array<char, 11> line{};
    const struct {
        int lines;    // used before the day ends
        off_t moved;  // where the offset is then put before the console gives back, or -1
        off_t offset;
        int error;
    } cases[] = {
        {3, -1, 12, 0},     // just past the last line used
        {4, -1, 17, 0},     // all of it used: nothing to give back
        {0, -1, 0, 0},      // nothing read
        {3, 3, 3, EINVAL},  // another program sharing the offset moved it back
    };
    for (const auto& c : cases) {
        ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
        start_console(*io, fd, -1, ::read, record_write);
        for (int i = 0; i < c.lines; ++i) {
            ASSERT_NE(getstr(*io, line), END_OF_INPUT);
        }
        if (c.moved >= 0) {
            ASSERT_EQ(lseek(fd, c.moved, SEEK_SET), c.moved);
        }
        EXPECT_EQ(give_back_input(*io), c.error) << "case " << &c - cases;
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), c.offset) << "case " << &c - cases;
    }
    std::fclose(file);

    // A pipe cannot seek: what it held is gone for every reader alike, and that is no failure.
    const fed_console fed("rice\n3\n");
    ASSERT_EQ(getstr(*fed.io, line), 4);
    EXPECT_EQ(give_back_input(*fed.io), 0);
}

TEST(console, ShowsOutsideTextOnATerminalAsVisibleCharactersAndCountsItsColumns)
{
    const struct {
        std::string text;
        std::string shown;
        std::size_t columns;
    } escaped[] = {
        // controls
        {"tea\x1b[c", "tea^[[c", 7},  // the right arrow, lowered: a terminal's "identify" query
        {std::string("\x00\x01\x1f\x7f", 4), "^@^A^_^?", 8},
        {"a\tb\r\n", "a^Ib^M^J", 8},
        {"\xc2\x80x\xc2\x9f\xc2\x85", R"(\u0080x\u009f\u0085)", 19},  // C1 controls in UTF-8
        // bytes that are no part of valid UTF-8
        {"\xc2!\x9b\xc2", R"(\xc2!\x9b\xc2)", 13},
        {"\xff\xfe\xf5\x80\xbf", R"(\xff\xfe\xf5\x80\xbf)", 20},
        {"\xc0\xaf\xc1\xbf", R"(\xc0\xaf\xc1\xbf)", 16},  // overlong forms
        {"\xe0\x80\xaf\xf0\x8f\xbf\xbf", R"(\xe0\x80\xaf\xf0\x8f\xbf\xbf)", 28},
        {"\xed\xa0\x80", R"(\xed\xa0\x80)", 12},            // a surrogate
        {"\xed\xbf\xbf", R"(\xed\xbf\xbf)", 12},            // the last one
        {"\xf4\x90\x80\x80", R"(\xf4\x90\x80\x80)", 16},    // past U+10FFFF
        {"\xe0\xb8z\xe0\xb8", R"(\xe0\xb8z\xe0\xb8)", 17},  // cut short, then at the end
        // format characters, which would reorder, break or hide part of a line
        {"rice\xe2\x80\x8b", R"(rice\u200b)", 10},  // a zero-width space
        {"\xe2\x80\xae"
         "abc",
         R"(\u202eabc)", 9},  // right-to-left override
        {"\xef\xbb\xbf\xc2\xad\xe2\x80\xa8\xe2\x80\xa9", R"(\ufeff\u00ad\u2028\u2029)", 24},
        {"\xf3\xa0\x80\x81", R"(\U000e0001)", 10},  // a language tag
        {"", "", 0},
    };
    // Everything else is shown as it is, in 0, 1 or 2 columns.
    const struct {
        std::string text;
        std::size_t columns;
    } as_is[] = {
        {"\xc2\xa0\xc3\xa9\xe0\xb8\x81", 3},  // a no-break space, an accented e, a Thai letter
        {"\xe0\xb8\xa1\xe0\xb8\xb0\xe0\xb8\xa1\xe0\xb9\x88\xe0\xb8\xa7\xe0\xb8\x87",
         5},                              // mango in Thai, its tone mark in none
        {"e\xcc\x81\xe2\x83\x9d", 1},     // combining marks, Mn and Me
        {"\xe5\xa4\xa7\xe7\xb1\xb3", 4},  // rice in Chinese: wide
        {"\xef\xbc\xa1", 2},              // a fullwidth A
        {"\xf0\x9f\xa5\xad", 2},          // an emoji (mango) of width W
        {"\xe2\x9d\xa4\xef\xb8\x8f", 1},  // a heart, a selector
        {"\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x8d\xb3", 4},  // a ZWJ sequence, per code point
        {"\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8", 2},          // Hangul jamo
        {"\xee\x80\x80\xf4\x8f\xbf\xbd", 2},                  // private use
        {"\xf0\xaa\x9b\xa0", 2},  // unassigned in plane 2, kept for ideographs
    };
    const auto check = [](const std::string& text, const std::string& shown, std::size_t columns) {
        for (const bool terminal : {true, false}) {
            const fed_console fed("");
            fed.io->out.shown_on = terminal ? screen::terminal : screen::other;
            const std::string written = terminal ? shown : text;
            EXPECT_EQ(print(fed.io->out, "[%s]", text), (terminal ? columns : text.size()) + 2)
                << "text: " << shown << (terminal ? " on a terminal" : " elsewhere");
            EXPECT_EQ(visible_columns(text), columns) << "text: " << shown;
            EXPECT_TRUE(flush(fed.io->out));
            EXPECT_EQ(writes, (std::vector<std::string>{"[" + written + "]"}))
                << "text: " << shown << (terminal ? " on a terminal" : " elsewhere");
        }
    };
    for (const auto& c : escaped)
        check(c.text, c.shown, c.columns);
    for (const auto& c : as_is)
        check(c.text, c.text, c.columns);

    // A character that the end of the text cuts short is none, whatever bytes follow it.
    const std::string_view cut = std::string_view("a\xe0\xb8\x81").substr(0, 3);
    const fed_console fed("");
    fed.io->out.shown_on = screen::terminal;
    EXPECT_EQ(put_visible(fed.io->out, cut), 9U);
    EXPECT_TRUE(flush(fed.io->out));
    EXPECT_EQ(writes, (std::vector<std::string>{R"(a\xe0\xb8)"}));
}

TEST(console, CutsOutsideTextWhereACharacterThatTakesAColumnStarts)
{
    const std::string mango = "\u0e21\u0e30\u0e21\u0e48\u0e27\u0e07";  // its tone mark takes none
    const struct {
        std::string text;
        std::size_t bytes;
        std::size_t columns;
        std::string start;
    } cases[] = {
        {"somchai", 5, 99, "somch"},
        {"somchai", 99, 3, "som"},
        {"somchai", 7, 7, "somchai"},
        {"", 0, 0, ""},
        // a Thai letter takes 3 bytes; a cut between a letter and its marks takes them both off
        {mango, 15, 99, "\u0e21\u0e30\u0e21\u0e48\u0e27"},
        {mango, 11, 99, "\u0e21\u0e30"},
        {mango, 12, 99, "\u0e21\u0e30\u0e21\u0e48"},
        {mango, 99, 3, "\u0e21\u0e30\u0e21\u0e48"},
        {"\u0e01\u0e02\u0e04\u0e07\u0e08\u0e48", 15, 99, "\u0e01\u0e02\u0e04\u0e07"},
        {"\u0e19\u0e34\u0e23\u0e31\u0e19\u0e14\u0e23\u0e4c", 19, 99,
         "\u0e19\u0e34\u0e23\u0e31\u0e19\u0e14"},
        {"e\u0301\u0301x", 1, 99, ""},
        // wide characters take 2 columns, escapes what they show
        {"\u5927\u7c73\u5927", 99, 5, "\u5927\u7c73"},
        {"a\tb", 99, 2, "a"},
        {"a\tb", 99, 3, "a\t"},
        {"\xff\xfe", 99, 7, "\xff"},
        {"\u202eab", 99, 6, "\u202e"},
        {"\u0301a", 0, 0, ""},  // a mark at the start belongs to nothing before it
    };
    for (const auto& c : cases)
        EXPECT_EQ(visible_start(c.text, c.bytes, c.columns), c.start)
            << "text: " << c.text << ", " << c.bytes << " bytes, " << c.columns << " columns";
}

TEST(console, PrintsWithinAWidthCuttingTheFittedTextToWhatIsLeft)
{
    for (const bool terminal : {true, false}) {
        const fed_console fed("");
        fed.io->out.shown_on = terminal ? screen::terminal : screen::other;
        EXPECT_EQ(shown_columns("n %d: '%s' %s", -12, fitted{"abc"}, "\u5927"), 12U);
        (void)print_within(fed.io->out, 20, 4, "%d '%s' %s", 7, fitted{"abcdefghijklm"}, "\u5927");
        (void)print_within(fed.io->out, 20, 4, "%d '%s'", 7, fitted{"abcdef", 2});
        (void)print_within(fed.io->out, 5, 4, "%d '%s'", 7, fitted{"abcdef"});
        EXPECT_TRUE(flush(fed.io->out));
        EXPECT_EQ(writes, std::vector<std::string>{"7 'abcdefghi' \u5927"
                                                   "7 'ab'"
                                                   "7 ''"});
    }
}

TEST(console, QuotesAFileNameAsGnuLsShellEscapeDoes)
{
    // As `ls --quoting-style=shell-escape` (and coreutils' printf %q) quote them, in UTF-8.
    const struct {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"", "''"},
        {"Market-2026_v1.TXT", "Market-2026_v1.TXT"},
        {"a%b+c,d:e@f]g/h", "a%b+c,d:e@f]g/h"},  // characters a shell takes as they are
        {"a{b}#c~", "a{b}#c~"},
        {"my file", "'my file'"},
        {"#a", "'#a'"},
        {"~a", "'~a'"},
        {R"(a!b"c$d&e(f)g*h;i<j=k>l?m[n\o^p`q|r)", R"('a!b"c$d&e(f)g*h;i<j=k>l?m[n\o^p`q|r')"},
        // a single quote: in double quotes when nothing else in the name needs more
        {"it's.txt", R"("it's.txt")"},
        {"#it's ok", R"("#it's ok")"},
        {"it's{", R"('it'\''s{')"},
        {"it's $x", R"('it'\''s $x')"},
        {"a~b'", R"('a~b'\''')"},
        // controls and bytes that are no part of valid UTF-8, in $'...'
        {"a\tb", R"('a'$'\t''b')"},
        {"\a\b\t\n\v\f\r", R"(''$'\a\b\t\n\v\f\r')"},
        {"a\x1b\x01\x7f", R"('a'$'\033\001\177')"},
        {"\t'", R"(''$'\t'\''')"},
        {"\xff", R"(''$'\377')"},
        {"\xc2\x80x", R"(''$'\302\200''x')"},  // a C1 control
        {"\xe0\xb8", R"(''$'\340\270')"},      // cut short
        // any other character, as it is
        {"\xe0\xb8\x82\xe0\xb8\xb2\xe0\xb8\xa7", "\xe0\xb8\x82\xe0\xb8\xb2\xe0\xb8\xa7"},
        {"it's \xe0\xb8\x82", "\"it's \xe0\xb8\x82\""},
    };
    for (const auto& c : cases) {
        const fed_console fed("");
        fed.io->out.shown_on = screen::other;
        print(fed.io->out, "[%s]", shell_quoted{c.name});
        EXPECT_TRUE(flush(fed.io->out));
        EXPECT_EQ(writes, (std::vector<std::string>{"[" + c.quoted + "]"})) << "name: " << c.name;
    }
    // On a terminal, what is within the quotes is shown as any outside text is.
    const fed_console fed("");
    fed.io->out.shown_on = screen::terminal;
    EXPECT_EQ(print(fed.io->out, "%s",
                    shell_quoted{"my \xe2\x80\xae"
                                 "file\x9b"}),
              22U);
    EXPECT_TRUE(flush(fed.io->out));
    EXPECT_EQ(writes, (std::vector<std::string>{R"('my \u202efile'$'\233')"}));
}

TEST(strnlower, LowersOnlyTheLettersAToZ)
{
    const struct {
        std::string text;
        std::string lowered;
    } cases[] = {
        {"MANGO", "mango"},
        {"AZ@[`{az", "az@[`{az"},  // the two ends of A to Z and their neighbours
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

// the screen: escapes and widths

// `text` in UTF-8.
std::string utf8(std::u32string_view text)
{
    constexpr std::array<unsigned, 4> lead{0, 0xc0, 0xe0, 0xf0};
    std::string bytes;
    for (const char32_t c : text) {
        const std::size_t tail = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        bytes += static_cast<char>(lead[tail] | c >> (6 * tail));
        for (std::size_t i = tail; i-- > 0;)
            bytes += static_cast<char>(0x80U | (c >> (6 * i) & 0x3fU));
    }
    return bytes;
}

// The bytes of `text` in hexadecimal: a case whose characters a terminal may draw as nothing.
std::string hex_bytes(std::string_view text)
{
    constexpr std::string_view digits = "0123456789abcdef";
    std::string hex;
    for (const char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        hex += {digits[value >> 4U], digits[value & 0xfU], ' '};
    }
    return hex;
}

// Each text is one field: on a terminal it is shown as `shown` in `columns`, through a pipe as
// it is in its bytes. Each row puts the first and last code points of a range of a kind
// between neighbours of other kinds.
TEST(console, EscapesEveryCharacterATerminalWouldDrawAsNothingAndCountsTheRest)
{
    const struct {
        std::u32string text;
        std::u32string shown;
        std::size_t columns;
    } cases[] = {
        // unassigned code points, noncharacters among them
        {U"\u0377\u0378\u0379\u037a", U"\u0377\\u0378\\u0379\u037a", 14},
        {U"\ufdcf\ufdd0\ufdef\ufdf0", U"\ufdcf\\ufdd0\\ufdef\ufdf0", 14},
        {U"\ufffd\ufffe\uffff", U"\ufffd\\ufffe\\uffff", 13},
        {U"\U0010fffd\U0010fffe\U0010ffff", U"\U0010fffd\\U0010fffe\\U0010ffff", 21},
        {U"\U00040000\U000dffff", U"\\U00040000\\U000dffff", 20},  // planes 4 to 13
        {U"\u2064\u2065\u2066\ufff0\ufff8", U"\\u2064\\u2065\\u2066\\ufff0\\ufff8", 30},
        // unassigned, but kept for emoji or ideographs: as they are, 2 columns
        {U"\U0001faf8\U0001faf9\U0001faff\U0001fb00", U"\U0001faf8\U0001faf9\U0001faff\U0001fb00",
         7},
        {U"\U0001fbff\U0001fc00\U0001fffd\U0001fffe", U"\\U0001fbff\U0001fc00\U0001fffd\\U0001fffe",
         24},
        {U"\ufa6d\ufa6e\ufa6f\ufa70", U"\ufa6d\ufa6e\ufa6f\ufa70", 8},
        {U"\U0002fffd\U0002fffe", U"\U0002fffd\\U0002fffe", 12},
        {U"\U000323af\U000323b0\U0003fffd\U0003fffe", U"\U000323af\U000323b0\U0003fffd\\U0003fffe",
         16},
        // default-ignorable characters that are no format characters
        {U"e\u034e\u034f\u0350", U"e\u034e\\u034f\u0350", 7},
        {U"\u17b3\u17b4\u17b5\u17b6", U"\u17b3\\u17b4\\u17b5\u17b6", 14},
        {U"\u115e\u115f\u1160", U"\u115e\\u115f\\u1160", 14},  // the Hangul fillers
        {U"\u3163\u3164\u3165", U"\u3163\\u3164\u3165", 10},
        {U"\uff9f\uffa0\uffa1", U"\uff9f\\uffa0\uffa1", 8},
        // the Hangul medial vowels and final consonants take 0 columns
        {U"\u1100\u1161\u11ff\u1200", U"\u1100\u1161\u11ff\u1200", 3},
        {U"\u1100\ud7b0\ud7c6\ud7cb\ud7fb", U"\u1100\ud7b0\ud7c6\ud7cb\ud7fb", 2},
        {U"\ud7a3\ud7af\ud7c7\ud7ca\ud7fc", U"\ud7a3\\ud7af\\ud7c7\\ud7ca\\ud7fc", 26},
        // variation selectors after a character they can modify: as they are, 0 columns
        {U"\u1820\u180b\u1820\u180d\u1820\u180f", U"\u1820\u180b\u1820\u180d\u1820\u180f", 3},
        {U"a\ufe00\u845b\ufe0f", U"a\ufe00\u845b\ufe0f", 3},
        {U"\u845b\U000e0100\u845b\U000e01ef", U"\u845b\U000e0100\u845b\U000e01ef", 4},
        {U"e\u0301\ufe0e\U0001f468\u200d\u2764\ufe0f", U"e\u0301\ufe0e\U0001f468\u200d\u2764\ufe0f",
         4},
        {U"\u180a\u1810\ufdff\ufe10", U"\u180a\u1810\ufdff\ufe10", 5},  // the neighbours
        {U"\u1820\u180e\u1820", U"\u1820\\u180e\u1820", 8},  // U+180E is a format character
        {U"a\U000e00ff\U000e01f0", U"a\\U000e00ff\\U000e01f0", 21},
        // variation selectors elsewhere are escaped: at the start of the field
        {U"\u180b", U"\\u180b", 6},
        {U"\u180d\u180f", U"\\u180d\\u180f", 12},
        {U"\ufe00x", U"\\ufe00x", 7},
        {U"\ufe0f", U"\\ufe0f", 6},
        {U"\U000e0100", U"\\U000e0100", 10},
        {U"\U000e01ef", U"\\U000e01ef", 10},
        // after a space, a control, an escape or another selector
        {U"a \ufe0f", U"a \\ufe0f", 8},
        {U"\u00a0\ufe00\u3000\ufe0f", U"\u00a0\\ufe00\u3000\\ufe0f", 15},
        {U"\t\ufe0f\x7f\u180b", U"^I\\ufe0f^?\\u180b", 16},
        {U"\x85\ufe00\u200b\ufe0f", U"\\u0085\\ufe00\\u200b\\ufe0f", 24},
        {U"a\ufe0f\ufe0f", U"a\ufe0f\\ufe0f", 7},
        {U"\u1820\u180b\u180c", U"\u1820\u180b\\u180c", 7},
    };
    const auto check = [](const std::string& text, const std::string& shown, std::size_t columns) {
        for (const bool terminal : {true, false}) {
            SCOPED_TRACE(hex_bytes(text) + (terminal ? "on a terminal" : "elsewhere"));
            const fed_console fed("");
            fed.io->out.shown_on = terminal ? screen::terminal : screen::other;
            EXPECT_EQ(put_visible(fed.io->out, text), terminal ? columns : text.size());
            EXPECT_EQ(visible_columns(text), columns);
            EXPECT_TRUE(flush(fed.io->out));
            EXPECT_EQ(writes, std::vector<std::string>{terminal ? shown : text});
        }
    };
    for (const auto& c : cases)
        check(utf8(c.text), utf8(c.shown), c.columns);
    check("\xff\xef\xb8\x8f", R"(\xff\ufe0f)", 10);  // after a byte that is no UTF-8
}

}  // namespace
