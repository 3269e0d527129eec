// Drives the built marketday as a person does: each answer is typed only once its prompt is on
// screen, over a pair of pipes and over a pseudo-terminal. A prompt that does not arrive within
// a few seconds fails the test, so a build that holds its output while waiting cannot pass.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int PROMPT_TIMEOUT_MS = 5000;

/// Typed as an answer: the end of input (Ctrl-D on a terminal, the pipe closed otherwise).
constexpr std::string_view END_OF_INPUT = "\x04";

enum class transport { pipes, terminal };

// Runs marketday in `folder`, in place of this child process; the program gets `argument`,
// when given, as its one argument. It runs without NO_COLOR, whatever the caller's own, so the
// colours the tests expect are written.
[[noreturn]] void exec_marketday(const std::string& folder, const char* argument = nullptr)
{
    if (chdir(folder.c_str()) != 0 || unsetenv("NO_COLOR") != 0)
        _exit(127);
    std::vector<const char*> words;
    // A cross build's program runs under the emulator that runs this test.
    if (!std::string_view(MARKETDAY_EMULATOR).empty())
        words.push_back(MARKETDAY_EMULATOR);
    words.push_back(MARKETDAY_BINARY);
    if (argument != nullptr)
        words.push_back(argument);
    words.push_back(nullptr);
    execvp(words[0], const_cast<char* const*>(words.data()));  // NOLINT: exec's own type
    _exit(127);
}

const char* name_of(transport how)
{
    return how == transport::pipes ? "over pipes" : "on a terminal";
}

/// What the person sees next, and then types (without the newline).
struct exchange {
    std::string shown;
    std::string_view typed;
};

struct day_script {
    std::vector<exchange> exchanges;
    std::string closing;  ///< everything shown after the last answer
    int status;
};

// A marketday started in a folder holding market.txt, its standard input and output joined to
// this process by pipes or by a pseudo-terminal.
class console_session {
  public:
    // The program gets `argument`, when given.
    console_session(transport how, const std::string& folder, const char* argument = nullptr)
        : how_(how), argument_(argument)
    {
        if (how == transport::pipes)
            start_on_pipes(folder);
        else
            start_on_terminal(folder);
    }
    ~console_session()
    {
        if (to_ >= 0)
            close(to_);
        if (from_ >= 0 && from_ != to_)
            close(from_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    console_session(const console_session&) = delete;
    console_session& operator=(const console_session&) = delete;

    // Waits until everything shown so far is `expected`; false (and what came) if it is not
    // there within the timeout.
    bool shows(const std::string& expected)
    {
        while (seen_.size() < expected.size()) {
            pollfd ready{.fd = from_, .events = POLLIN, .revents = 0};
            if (poll(&ready, 1, PROMPT_TIMEOUT_MS) != 1 || !read_some())
                break;
        }
        return seen_ == expected;
    }

    void type(std::string_view answer)
    {
        if (answer == END_OF_INPUT && how_ == transport::pipes) {
            close(to_);
            to_ = -1;
            return;
        }
        std::string line(answer);
        if (answer != END_OF_INPUT)
            line += '\n';
        ASSERT_EQ(write(to_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // Everything shown until the program ends, and its exit status.
    int finish(std::string& shown)
    {
        while (read_some()) {
        }
        shown = seen_;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    const std::string& seen() const { return seen_; }

  private:
    bool read_some()
    {
        std::array<char, 4096> block{};
        ssize_t got = 0;
        do {
            got = read(from_, block.data(), block.size());
        } while (got < 0 && errno == EINTR);
        // A terminal whose program has ended reads as an error (EIO), not as the end.
        if (got <= 0)
            return false;
        seen_.append(block.data(), static_cast<std::size_t>(got));
        return true;
    }

    void start_on_pipes(const std::string& folder)
    {
        std::array<int, 2> typed{};
        std::array<int, 2> shown{};
        ASSERT_EQ(pipe(typed.data()), 0);
        ASSERT_EQ(pipe(shown.data()), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(typed[0], STDIN_FILENO);
            dup2(shown[1], STDOUT_FILENO);
            dup2(shown[1], STDERR_FILENO);
            run_marketday(folder, {typed[0], typed[1], shown[0], shown[1]}, argument_);
        }
        close(typed[0]);
        close(shown[1]);
        to_ = typed[1];
        from_ = shown[0];
    }

    void start_on_terminal(const std::string& folder)
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string terminal = ptsname(master);
        // No echo and no output processing: the screen then holds exactly what the program
        // wrote. The line discipline stays canonical, so Ctrl-D is the end of input.
        const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        termios mode{};
        ASSERT_EQ(tcgetattr(slave, &mode), 0);
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
        const winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
        ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            setsid();
            const int own = open(terminal.c_str(), O_RDWR);
            dup2(own, STDIN_FILENO);
            dup2(own, STDOUT_FILENO);
            dup2(own, STDERR_FILENO);
            run_marketday(folder, {own, slave, master, -1}, argument_);
        }
        close(slave);
        to_ = master;
        from_ = master;
    }

    [[noreturn]] static void run_marketday(const std::string& folder, std::array<int, 4> spare,
                                           const char* argument)
    {
        for (const int fd : spare) {
            if (fd > STDERR_FILENO)
                close(fd);
        }
        exec_marketday(folder, argument);
    }

    transport how_;
    const char* argument_;
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string seen_;
};

// What standard error says of market.txt in the folder of each test.
constexpr const char* mango_notes =
    "market.txt:1: the item 'mango' is also sold on line 3; set aside: delete one line\n"
    "market.txt:3: the item 'mango' is also sold on line 1; set aside: delete one line\n";

// A test in a folder of its own, made before it starts and removed when it ends, whether its
// checks held or an ASSERT ended it early. The folder holds market.txt (whose notes are
// mango_notes), controls.txt (names and items with control bytes in them, as a vendor file
// may hold them) and noted.txt (an item that draws a note, with a control byte in it).
class in_market_folder : public ::testing::Test {
  protected:
    void SetUp() override
    {
        std::string name = "/tmp/marketday_interactive_XXXXXX";
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder = name;
        write_file("market.txt", "stall1 mango 30 25\n"
                                 "stall2 rice 10 40\n"
                                 "stall3 mango 5 20\n"
                                 "big gold 5 2147483647\n"
                                 "malee tea 2 15\n");
        write_file("controls.txt", "b\x1b[7mad tea 5 10\n"
                                   "ok jam\x7f 3 2\n");
        write_file("noted.txt", "ok Jam\x1b[2J 3 2\n");
    }

    void TearDown() override
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    void write_file(const std::string& name, const std::string& text)
    {
        std::FILE* file = std::fopen((folder + "/" + name).c_str(), "w");
        ASSERT_NE(file, nullptr) << folder << "/" << name;
        EXPECT_GE(std::fputs(text.c_str(), file), 0);
        EXPECT_EQ(std::fclose(file), 0);
    }

    // Plays `day` in the folder, answer by answer, each once its prompt is on the screen.
    void play(transport how, const day_script& day)
    {
        std::string expected;
        console_session session(how, folder);
        for (const exchange& step : day.exchanges) {
            expected += step.shown;
            ASSERT_TRUE(session.shows(expected))
                << name_of(how) << ": waited " << PROMPT_TIMEOUT_MS << " ms for\n"
                << step.shown << "\nbut the screen shows\n"
                << session.seen();
            session.type(step.typed);
        }
        std::string shown;
        const int status = session.finish(shown);
        EXPECT_EQ(shown, expected + std::string(day.closing)) << name_of(how);
        EXPECT_EQ(status, day.status) << name_of(how);
    }

    std::string folder;
};

using interactive = in_market_folder;
using console_edges = in_market_folder;

// A line of the listing or of the report, as printf's "%-50s %s\n" writes it.
std::string two_columns(const std::string& left, const std::string& right)
{
    std::array<char, 256> line{};
    std::snprintf(line.data(), line.size(), "%-50s %s\n", left.c_str(), right.c_str());
    return line.data();
}

constexpr const char* item_prompt = "What do you want to buy? (DONE to end) ";
constexpr const char* quantity_prompt = "How many do you want to buy? ";

// `message`, then the item prompt of the next turn.
std::string next_turn_after(const std::string& message)
{
    return message + item_prompt;
}

std::string opening()
{
    // The notes are written at once; the listing waits for the prompt.
    return std::string(mango_notes) +
           "\n>>> Read 5 vendors from file market.txt\n"
           "\033[31mDuplicate record detected!\033[m\n" +
           two_columns("stall2 sells rice for 40 each", "Inventory 10 items") +
           "\033[31mDuplicate record detected!\033[m\n" +
           two_columns("big sells gold for 2147483647 each", "Inventory 5 items") +
           two_columns("malee sells tea for 15 each", "Inventory 2 items") + "\n" + item_prompt;
}

std::string report(int rice_income, int rice_left, int tea_income, int tea_left)
{
    const auto line = [](const char* name, int income, int left) {
        return two_columns(std::string(name) + " made " + std::to_string(income) + " baht today",
                           "Remaining inventory " + std::to_string(left) + " items");
    };
    return "\n>>> End of day details\n" + line("stall2", rice_income, rice_left) +
           line("big", 0, 5) + line("malee", tea_income, tea_left);
}

TEST_F(interactive, EveryPromptIsOnScreenBeforeTheAnswerIsAskedFor)
{
    const day_script day{
        {
            {"Enter name of input file: ", "market.txt"},
            {opening(), ""},
            {next_turn_after("Please enter an item name\n"), "mango"},
            {next_turn_after(
                 "\033[31mThis item has duplicate records, please choose another item\033[m\n"),
             "Coffee"},
            {next_turn_after("\033[31mNo vendor in this market sells coffee\033[m\n"), "RICE"},
            {quantity_prompt, "abc"},
            {next_turn_after(
                 "\033[31mYou must enter a positive whole number for the number of items\033[m\n"),
             "rice"},
            {quantity_prompt, "3"},
            {next_turn_after("You owe stall2 a total of 120 baht.\n"), "rice"},
            {quantity_prompt, "8"},
            {next_turn_after(
                 "\033[31mSorry -- stall2 does not have enough items available\033[m\n"),
             "gold"},
            {quantity_prompt, "2"},
            {next_turn_after("\033[31mSorry -- big cannot take an amount that large\033[m\n"),
             "tea"},
            {quantity_prompt, "2"},
            {next_turn_after("You owe malee a total of 30 baht.\n"), "DONE"},
        },
        report(120, 7, 30, 0),
        0};
    for (const transport how : {transport::pipes, transport::terminal})
        play(how, day);
}

TEST_F(interactive, TheEndOfInputAtEitherPromptEndsTheDayWithItsReport)
{
    const day_script at_item{
        {{"Enter name of input file: ", "market.txt"}, {opening(), END_OF_INPUT}},
        report(0, 10, 0, 2),
        0};
    const day_script at_quantity{{{"Enter name of input file: ", "market.txt"},
                                  {opening(), "rice"},
                                  {quantity_prompt, END_OF_INPUT}},
                                 report(0, 10, 0, 2),
                                 0};
    for (const transport how : {transport::pipes, transport::terminal}) {
        play(how, at_item);
        play(how, at_quantity);
    }
}

TEST_F(interactive, AFileThatCannotBeOpenedEndsTheDayAtOnce)
{
    const day_script day{{{"Enter name of input file: ", "nosuch.txt"}},
                         "nosuch.txt cannot be opened.\n"
                         "marketday: nosuch.txt could not be opened: No such file or directory\n",
                         1};
    for (const transport how : {transport::pipes, transport::terminal})
        play(how, day);
}

TEST_F(interactive, OutsideTextReachesATerminalAsVisibleCharactersOnly)
{
    // The right arrow typed after "tea", lowered to ESC [ c: a terminal's "identify" query.
    const std::string arrowed = "tea\x1b[C";
    const auto day = [&](transport how) {
        const bool terminal = how == transport::terminal;
        const std::string name = terminal ? "b^[[7mad" : "b\x1b[7mad";
        const std::string jam = terminal ? "jam^?" : "jam\x7f";
        const std::string lowered = terminal ? "tea^[[c" : "tea\x1b[c";
        return day_script{
            {
                {"Enter name of input file: ", "controls.txt"},
                {"\n>>> Read 2 vendors from file controls.txt\n" +
                     two_columns(name + " sells tea for 10 each", "Inventory 5 items") +
                     two_columns("ok sells " + jam + " for 2 each", "Inventory 3 items") + "\n" +
                     item_prompt,
                 arrowed},
                {next_turn_after("\033[31mNo vendor in this market sells " + lowered + "\033[m\n"),
                 "tea"},
                {quantity_prompt, "1"},
                {next_turn_after("You owe " + name + " a total of 10 baht.\n"), "done"},
            },
            "\n>>> End of day details\n" +
                two_columns(name + " made 10 baht today", "Remaining inventory 4 items") +
                two_columns("ok made 0 baht today", "Remaining inventory 3 items"),
            0};
    };
    for (const transport how : {transport::pipes, transport::terminal})
        play(how, day(how));
}

TEST_F(interactive, ANoteAboutTheVendorFileReachesATerminalAsVisibleCharactersOnly)
{
    const auto day = [](transport how) {
        // It would clear the screen.
        const std::string jam = how == transport::terminal ? "Jam^[[2J" : "Jam\x1b[2J";
        return day_script{
            {
                {"Enter name of input file: ", "noted.txt"},
                {"noted.txt:1: the item '" + jam +
                     "' has capitals: no one can buy it; use lower case\n"
                     "\n>>> Read 1 vendors from file noted.txt\n" +
                     two_columns("ok sells " + jam + " for 2 each", "Inventory 3 items") + "\n" +
                     item_prompt,
                 "done"},
            },
            "\n>>> End of day details\n" +
                two_columns("ok made 0 baht today", "Remaining inventory 3 items"),
            0};
    };
    for (const transport how : {transport::pipes, transport::terminal})
        play(how, day(how));
}

TEST_F(interactive, ARefusedArgumentReachesATerminalAsVisibleCharactersOnly)
{
    // It would set the window's title and clear the screen; an option, since a file name is
    // played.
    const std::string argument = "--\x1b]2;pwned\a\x1b[2J";
    const std::string visible = "--^[]2;pwned^G^[[2J";
    std::string piped;
    std::string on_terminal;
    EXPECT_EQ(console_session(transport::pipes, folder, argument.c_str()).finish(piped), 2);
    EXPECT_EQ(console_session(transport::terminal, folder, argument.c_str()).finish(on_terminal),
              2);
    // Through a pipe the refusal is the case table's; on a terminal it differs by the
    // argument alone, shown.
    const std::string said = "marketday: unexpected argument '";
    ASSERT_TRUE(piped.starts_with(said + argument + "'\n")) << piped;
    EXPECT_EQ(on_terminal, said + visible + piped.substr(said.size() + argument.size()));
}

// --- descriptors handed over non-blocking, input that fails, a vendor file that waits

struct finished_day {
    std::string out;
    std::string err;
    int status = -1;           ///< -1 when a signal killed it
    int signal = 0;            ///< the signal that killed it (SIGKILL: it ran past the timeout)
    double cpu_seconds = 0.0;  ///< user and system time it took
};

// Everything `fd` gives until its end; gives up after a few seconds of silence.
// Reads `fd` until `text` has arrived (with no text, until its end); what came is kept in
// `so_far`. False when the end or a few seconds of silence come first.
bool read_until(int fd, const std::string& text, std::string& so_far)
{
    std::array<char, 4096> block{};
    pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
    while (text.empty() || so_far.find(text) == std::string::npos) {
        if (poll(&ready, 1, PROMPT_TIMEOUT_MS) != 1)
            return false;
        const ssize_t n = read(fd, block.data(), block.size());
        if (n <= 0)
            return false;
        so_far.append(block.data(), static_cast<std::size_t>(n));
    }
    return true;
}

// Everything `fd` gives until its end; gives up after a few seconds of silence.
std::string read_to_end(int fd)
{
    std::string got;
    (void)read_until(fd, "", got);
    return got;
}

// Waits for the day `pid` to end, and kills it once it has run for a few seconds more.
void wait_for_end(pid_t pid, finished_day& day)
{
    int status = 0;
    rusage usage{};
    for (int waited = 0; wait4(pid, &status, WNOHANG, &usage) == 0; waited += 10) {
        if (waited == PROMPT_TIMEOUT_MS)
            kill(pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    day.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    day.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const auto seconds = [](timeval t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    day.cpu_seconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A day of marketday in `folder`, its standard input `in` (handed over and closed here), its
// output and errors read through pipes; in a session of its own, with no controlling
// terminal, when `own_session`; with the signal `ignored`, if any, ignored from the start.
// `drive` acts on the day `pid` through its output while it
// runs, as a producer or a slow reader would, and returns what it read of the output.
template <typename Drive>
finished_day run_day(const std::string& folder, int in, bool nonblocking_out, Drive drive,
                     bool own_session = false, int ignored = 0)
{
    std::array<int, 2> out{};
    std::array<int, 2> err{};
    EXPECT_EQ(pipe(out.data()), 0);
    EXPECT_EQ(pipe(err.data()), 0);
    if (nonblocking_out) {
        EXPECT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (own_session)
            setsid();
        if (ignored != 0)
            std::signal(ignored, SIG_IGN);
        dup2(in, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        closefrom(STDERR_FILENO + 1);
        exec_marketday(folder);
    }
    close(in);
    close(out[1]);
    close(err[1]);
    finished_day day;
    day.out = drive(out[0], pid);
    day.out += read_to_end(out[0]);
    day.err = read_to_end(err[0]);
    close(out[0]);
    close(err[0]);
    wait_for_end(pid, day);
    return day;
}

// A pipe whose read end is returned, non-blocking if asked; the write end goes to `writer`.
int input_pipe(bool nonblocking, int& writer)
{
    // A program that ends early must fail the test, not kill it with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    std::array<int, 2> ends{};
    EXPECT_EQ(pipe(ends.data()), 0);
    if (nonblocking) {
        EXPECT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    }
    writer = ends[1];
    return ends[0];
}

const auto nothing_to_drive = [](int, pid_t) { return std::string(); };

// The day `typed` gives when it is all there at once, on blocking descriptors.
finished_day plain_day(const std::string& folder, const std::string& typed)
{
    int writer = -1;
    const int in = input_pipe(false, writer);
    EXPECT_EQ(write(writer, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(writer);
    return run_day(folder, in, false, nothing_to_drive);
}

void expect_same_day(const finished_day& got, const finished_day& expected, const char* how)
{
    EXPECT_EQ(got.out, expected.out) << how;
    EXPECT_EQ(got.err, expected.err) << how;
    EXPECT_EQ(got.status, expected.status) << how;
}

TEST_F(console_edges, ANonBlockingDescriptorIsWaitedForNeverTakenForAnEnd)
{
    const std::vector<std::string> pieces = {"market.txt\n", "rice\n", "3\ndone\n"};
    std::string typed;
    for (const std::string& piece : pieces)
        typed += piece;
    const finished_day expected = plain_day(folder, typed);
    ASSERT_NE(expected.out.find("You owe stall2 a total of 120 baht."), std::string::npos);

    // Standard input non-blocking, its answers coming with pauses between them.
    int writer = -1;
    const int in = input_pipe(true, writer);
    std::thread producer([&] {
        for (const std::string& piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            EXPECT_EQ(write(writer, piece.data(), piece.size()),
                      static_cast<ssize_t>(piece.size()));
        }
        close(writer);
    });
    const finished_day paused = run_day(folder, in, false, nothing_to_drive);
    producer.join();
    expect_same_day(paused, expected, "non-blocking input fed with pauses");

    // Standard output non-blocking, its reader away for a second while a long day is written.
    std::string long_day = "market.txt\n";
    for (int turn = 0; turn < 3000; ++turn)
        long_day += "coffee\n";
    const finished_day long_expected = plain_day(folder, long_day);
    ASSERT_GT(long_expected.out.size(), 200000U);
    const int long_in = input_pipe(false, writer);
    std::thread feeder([&] {
        EXPECT_EQ(write(writer, long_day.data(), long_day.size()),
                  static_cast<ssize_t>(long_day.size()));
        close(writer);
    });
    const finished_day slow_reader = run_day(folder, long_in, true, [](int, pid_t) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return std::string();
    });
    feeder.join();
    expect_same_day(slow_reader, long_expected, "non-blocking output with a slow reader");
}

// A TCP connection on the loopback: the end the day reads from, and the end that types.
std::array<int, 2> loopback_connection()
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(listener, 1), 0);
    EXPECT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), length), 0);
    const int server = accept(listener, nullptr, nullptr);
    EXPECT_GE(server, 0);
    close(listener);
    return {client, server};
}

TEST_F(console_edges, AReadThatFailsEndsTheDayWithItsReportAndStatusOne)
{
    // Standard input is a TCP connection whose other end resets it once `shown` is on screen,
    // so the next read fails with ECONNRESET. A quantity without its newline then was cut
    // short: the shopper may have been typing 30.
    const struct {
        std::string typed;
        std::string shown;
        bool sold;
        int rice_income;
        int rice_left;
    } cases[] = {
        {"market.txt\nrice\n3\n", std::string("120 baht.\n") + item_prompt, true, 120, 7},
        {"market.txt\nrice\n3", quantity_prompt, false, 0, 10},
    };
    for (const auto& c : cases) {
        const std::array<int, 2> ends = loopback_connection();
        const int server = ends[1];
        ASSERT_EQ(write(server, c.typed.data(), c.typed.size()),
                  static_cast<ssize_t>(c.typed.size()));
        const finished_day day = run_day(folder, ends[0], false, [&](int out, pid_t) {
            std::string so_far;
            EXPECT_TRUE(read_until(out, c.shown, so_far)) << so_far;
            const linger reset{.l_onoff = 1, .l_linger = 0};
            EXPECT_EQ(setsockopt(server, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
            close(server);
            return so_far;
        });
        EXPECT_EQ(day.err,
                  std::string(mango_notes) +
                      "marketday: standard input could not be read: Connection reset by peer\n");
        EXPECT_EQ(day.status, 1);
        EXPECT_EQ(day.out.find("You owe") != std::string::npos, c.sold) << day.out;
        EXPECT_TRUE(day.out.ends_with(report(c.rice_income, c.rice_left, 0, 2))) << day.out;
    }
}

TEST_F(console_edges, APollThatFailsEndsTheDayAtOnceAndSaysWhy)
{
    // With no descriptor allowed (RLIMIT_NOFILE 0), poll fails with EINVAL, and a non-blocking
    // empty input answers every read with EAGAIN: the two must not alternate for ever. The
    // limit is lowered once `shown` is on screen (the vendor file cannot be opened under it),
    // and `woken` is typed to end the wait the day is in.
    const struct {
        std::string typed;
        std::string shown;
        std::string woken;
        std::string closing;
        std::string notes;  // about the vendor file, before the failure
    } cases[] = {
        {"", "Enter name of input file: ", "m", "", ""},
        {"market.txt\n", item_prompt, "ri", report(0, 10, 0, 2), mango_notes},
    };
    // LeakSanitizer, in an instrumented build, needs a descriptor to look for leaks at the
    // day's end, and the day runs out of them on purpose.
    const char* const sanitizer = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(),
           1);
    for (const auto& c : cases) {
        int writer = -1;
        const int in = input_pipe(true, writer);
        ASSERT_EQ(write(writer, c.typed.data(), c.typed.size()),
                  static_cast<ssize_t>(c.typed.size()));
        const finished_day day = run_day(folder, in, false, [&](int out, pid_t pid) {
            std::string so_far;
            EXPECT_TRUE(read_until(out, c.shown, so_far)) << so_far;
            const rlimit none{.rlim_cur = 0, .rlim_max = 0};
            EXPECT_EQ(prlimit(pid, RLIMIT_NOFILE, &none, nullptr), 0);
            EXPECT_EQ(write(writer, c.woken.data(), c.woken.size()),
                      static_cast<ssize_t>(c.woken.size()));
            return so_far;
        });
        close(writer);
        // An instrumented build (coverage) adds that it could not write its counts either.
        EXPECT_TRUE(day.err.starts_with(
            c.notes + "marketday: standard input could not be read: Invalid argument\n"))
            << day.err;
        EXPECT_EQ(day.status, 1);
        EXPECT_TRUE(day.out.ends_with(c.shown + c.closing)) << day.out;
        EXPECT_LT(day.cpu_seconds, 0.5) << "poll and read alternated";
    }
}

TEST_F(console_edges, ThePromptIsOnScreenWhileTheVendorFileIsOpened)
{
    const std::string fifo = folder + "/vendors.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int writer = -1;
    const int in = input_pipe(false, writer);
    const std::string typed = "vendors.fifo\nrice\n1\ndone\n";
    ASSERT_EQ(write(writer, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(writer);
    const finished_day day = run_day(folder, in, false, [&](int out, pid_t) {
        std::string so_far;
        // Nobody has opened the FIFO for writing yet, so opening it waits.
        EXPECT_TRUE(read_until(out, "Enter name of input file: ", so_far)) << so_far;
        const int vendors = open(fifo.c_str(), O_WRONLY);
        EXPECT_GE(vendors, 0);
        EXPECT_EQ(write(vendors, "stall2 rice 10 40\n", 18), 18);
        close(vendors);
        return so_far;
    });
    EXPECT_EQ(day.out, "Enter name of input file: \n>>> Read 1 vendors from file vendors.fifo\n" +
                           two_columns("stall2 sells rice for 40 each", "Inventory 10 items") +
                           "\n" + item_prompt + quantity_prompt +
                           "You owe stall2 a total of 40 baht.\n" + item_prompt +
                           "\n>>> End of day details\n" +
                           two_columns("stall2 made 40 baht today", "Remaining inventory 9 items"));
    EXPECT_EQ(day.status, 0);
}

// Whether the process `pid` holds `path` open, waiting a few seconds for it to.
bool comes_to_hold(pid_t pid, const std::string& path)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    for (int waited = 0; waited < PROMPT_TIMEOUT_MS; waited += 10) {
        std::error_code failed;
        for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) {
            if (std::filesystem::read_symlink(entry.path(), failed) == path)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(console_edges, ATerminalNamedAsTheVendorFileNeverBecomesTheDaysControllingTerminal)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    int writer = -1;
    const int in = input_pipe(false, writer);
    const std::string typed = terminal + "\ndone\n";
    ASSERT_EQ(write(writer, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(writer);
    // The day has no controlling terminal: had opening the vendor file made it one, the ^C
    // typed there would stop the day.
    const finished_day day = run_day(
        folder, in, false,
        [&](int, pid_t pid) {
            EXPECT_TRUE(comes_to_hold(pid, terminal));
            const std::string vendors = "\x03stall2 rice 10 40\n\x04";
            EXPECT_EQ(write(master, vendors.data(), vendors.size()),
                      static_cast<ssize_t>(vendors.size()));
            return std::string();
        },
        true);
    close(master);
    EXPECT_EQ(day.status, 0);
    EXPECT_NE(day.out.find(two_columns("stall2 sells rice for 40 each", "Inventory 10 items")),
              std::string::npos)
        << day.out;
}

// Whether the file at `path` comes to hold `text`, waiting a few seconds for it to.
bool file_comes_to_hold(const std::string& path, const std::string& text)
{
    for (int waited = 0; waited < PROMPT_TIMEOUT_MS; waited += 10) {
        std::FILE* file = std::fopen(path.c_str(), "r");
        std::string held;
        for (int c = 0; file != nullptr && (c = std::fgetc(file)) != EOF;)
            held += static_cast<char>(c);
        if (file != nullptr)
            std::fclose(file);
        if (held.find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// --- interruptions: Ctrl-C, SIGTERM and a hang-up, wherever the day waits

// The opening listing of market.txt, and the item prompt, without the notes.
std::string listing()
{
    return opening().substr(std::string_view(mango_notes).size());
}

// What a sale of one rice shows, up to the next item prompt.
std::string sold()
{
    return std::string("You owe stall2 a total of 40 baht.\n") + item_prompt;
}

// The text of the file at `path`, whole.
std::string file_text(const std::string& path)
{
    std::string held;
    std::FILE* file = std::fopen(path.c_str(), "r");
    for (int c = 0; file != nullptr && (c = std::fgetc(file)) != EOF;)
        held += static_cast<char>(c);
    if (file != nullptr)
        std::fclose(file);
    return held;
}

struct terminal_day {
    int master = -1;
    pid_t pid = -1;
};

// Starts marketday in `folder` in a session of its own, whose controlling terminal is a new
// pseudo-terminal with no echo and no output processing (the screen then holds exactly what
// the day wrote). Its standard input, output and error are that terminal, or else the files
// of the folder that `in`, `out` and `err` name (a FIFO opens once this side opens it too).
terminal_day start_terminal_day(const std::string& folder, const std::string& in,
                                const std::string& out, const std::string& err,
                                const char* argument = nullptr)
{
    terminal_day day;
    day.master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(day.master, 0);
    EXPECT_EQ(grantpt(day.master), 0);
    EXPECT_EQ(unlockpt(day.master), 0);
    const std::string terminal = ptsname(day.master);
    termios mode{};
    EXPECT_EQ(tcgetattr(day.master, &mode), 0);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    EXPECT_EQ(tcsetattr(day.master, TCSANOW, &mode), 0);
    day.pid = fork();
    if (day.pid == 0) {
        setsid();
        const int own = open(terminal.c_str(), O_RDWR);
        const auto opened = [&](const std::string& name, int flags) {
            return name.empty() ? own : open((folder + "/" + name).c_str(), flags, 0600);
        };
        const int from = opened(in, O_RDONLY);
        const int to = opened(out, O_WRONLY | O_CREAT | O_TRUNC);
        const int errors = opened(err, O_WRONLY | O_CREAT | O_TRUNC);
        dup2(from, STDIN_FILENO);
        dup2(to, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        closefrom(STDERR_FILENO + 1);
        exec_marketday(folder, argument);
    }
    return day;
}

void type_on(int fd, std::string_view text)
{
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

// Waits for the day `pid` to end, as wait_for_end does; `seconds` is how long that took.
finished_day end_of_day(pid_t pid, double& seconds)
{
    const auto started = std::chrono::steady_clock::now();
    finished_day day;
    wait_for_end(pid, day);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return day;
}

TEST_F(console_edges, CtrlCAtEitherPromptEndsTheDayWithItsReportThenTheProcessBySigint)
{
    // A sale, then an answer half typed and Ctrl-C: the half answer is no answer, the report
    // follows where standard output goes, and the process ends by SIGINT, so that a calling
    // shell stops too.
    const struct {
        bool to_file;
        std::string typed;
        std::string shown;  // on standard output before Ctrl-C
    } cases[] = {
        {true, "market.txt\nrice\n1\n", sold()},
        {true, "market.txt\nrice\n1\nrice\n", sold() + quantity_prompt},
        {false, "market.txt\nrice\n1\n", sold()},
    };
    for (const auto& c : cases) {
        const terminal_day day =
            start_terminal_day(folder, "", c.to_file ? "out.txt" : "", "err.txt");
        type_on(day.master, c.typed);
        std::string screen;
        if (c.to_file) {
            EXPECT_TRUE(file_comes_to_hold(folder + "/out.txt", c.shown));
        } else {
            EXPECT_TRUE(read_until(day.master, c.shown, screen)) << screen;
        }
        type_on(day.master, "3\x03");
        double seconds = 0;
        const finished_day ended = end_of_day(day.pid, seconds);
        EXPECT_EQ(ended.signal, SIGINT) << c.typed;
        const std::string out =
            c.to_file ? file_text(folder + "/out.txt") : screen + read_to_end(day.master);
        EXPECT_TRUE(out.ends_with(c.shown + report(40, 9, 0, 2))) << out;
        EXPECT_EQ(file_text(folder + "/err.txt"), mango_notes);
        close(day.master);
    }
}

TEST_F(console_edges, SigtermSigintAndSighupSentByKillEndTheDayWithItsReport)
{
    // Over pipes, with half an answer typed: SIGTERM and SIGINT end the process by that signal
    // after the report, and SIGHUP with status 1 and its reason; one ignored when the day
    // starts stays ignored, and the day goes on to its end.
    const struct {
        int signal;
        bool ignored;
        int status;
        int killed_by;
        std::string said;
    } cases[] = {
        {SIGTERM, false, -1, SIGTERM, ""},
        {SIGINT, false, -1, SIGINT, ""},
        {SIGHUP, false, 1, 0, "marketday: hung up (SIGHUP)\n"},
        {SIGINT, true, 0, 0, ""},
        {SIGHUP, true, 0, 0, ""},
    };
    // Ignored, the signal changes nothing: the half answer is the last line at the end.
    const std::string not_sold =
        "\033[31mNo vendor in this market sells ri\033[m\n" + std::string(item_prompt);
    for (const auto& c : cases) {
        int writer = -1;
        const int in = input_pipe(false, writer);
        type_on(writer, "market.txt\nrice\n1\nri");
        const finished_day day = run_day(
            folder, in, false,
            [&](int out, pid_t pid) {
                std::string so_far;
                EXPECT_TRUE(read_until(out, sold(), so_far)) << so_far;
                EXPECT_EQ(kill(pid, c.signal), 0);
                if (c.ignored) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    close(writer);
                }
                return so_far;
            },
            false, c.ignored ? c.signal : 0);
        if (!c.ignored)
            close(writer);
        EXPECT_EQ(day.signal, c.killed_by) << strsignal(c.signal);
        EXPECT_EQ(day.status, c.status) << strsignal(c.signal);
        EXPECT_TRUE(day.out.ends_with(sold() + (c.ignored ? not_sold : "") + report(40, 9, 0, 2)))
            << day.out;
        EXPECT_EQ(day.err, mango_notes + c.said) << strsignal(c.signal);
    }
}

TEST_F(console_edges, AStoppedDayGoesOnWhenContinued)
{
    // Stopped while it waits (as Ctrl-Z stops it) and continued (fg), the day goes on as if
    // nothing had happened: the stop is no interruption.
    int writer = -1;
    const int in = input_pipe(false, writer);
    type_on(writer, "market.txt\n");
    const finished_day day = run_day(folder, in, false, [&](int out, pid_t pid) {
        std::string so_far;
        EXPECT_TRUE(read_until(out, item_prompt, so_far)) << so_far;
        EXPECT_EQ(kill(pid, SIGSTOP), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(kill(pid, SIGCONT), 0);
        type_on(writer, "rice\n1\ndone\n");
        close(writer);
        return so_far;
    });
    EXPECT_EQ(day.status, 0);
    EXPECT_EQ(day.out, "Enter name of input file: " + listing() + quantity_prompt + sold() +
                           report(40, 9, 0, 2));
}

TEST_F(console_edges, AHangUpEndsTheDayWhereverItWaitsWithItsReportAndStatusOne)
{
    // The day's controlling terminal hangs up (its master side closed): while the day reads
    // it, while it waits for a FIFO vendor file no one writes, and while it waits on a FIFO of
    // answers. The day ends within a second with status 1, the report where standard output
    // goes (where it can be written), and its reason on standard error.
    const std::string fifo = folder + "/vendors.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string answers = folder + "/answers.fifo";
    ASSERT_EQ(mkfifo(answers.c_str(), 0600), 0);
    const std::string terminal_hung_up =
        "marketday: standard input could not be read: the terminal hung up\n";
    const std::string sighup = "marketday: hung up (SIGHUP)\n";
    const std::string prompt = "Enter name of input file: ";
    const struct {
        std::string in, out, err;
        const char* argument;
        std::string typed;     // on the terminal, or into the FIFO of answers
        bool vendor_writer;    // the FIFO vendor file is opened for writing, and nothing written
        std::string shown;     // on standard output before the hang-up
        std::string out_file;  // what standard output's file holds at the end
        std::string err_file;
    } cases[] = {
        {"", "out.txt", "err.txt", nullptr, "market.txt\nrice\n1\n", false, sold(),
         prompt + listing() + quantity_prompt + sold() + report(40, 9, 0, 2),
         mango_notes + terminal_hung_up},
        {"", "", "", nullptr, "market.txt\nrice\n1\n", false, sold(), "", ""},
        {"", "out.txt", "err.txt", nullptr, "vendors.fifo\n", false, "", prompt, sighup},
        {"", "out.txt", "err.txt", nullptr, "vendors.fifo\n", true, "", prompt, sighup},
        {"answers.fifo", "out.txt", "err.txt", "market.txt", "rice\n1\n", false, sold(),
         listing() + quantity_prompt + sold() + report(40, 9, 0, 2), mango_notes + sighup},
    };
    for (const auto& c : cases) {
        const terminal_day day = start_terminal_day(folder, c.in, c.out, c.err, c.argument);
        const int fed = c.in.empty() ? day.master : open(answers.c_str(), O_WRONLY);
        type_on(fed, c.typed);
        std::string screen;
        int vendors = -1;
        if (c.vendor_writer) {
            // The FIFO opens for writing once the day has opened it for reading.
            for (int waited = 0; vendors < 0 && waited < PROMPT_TIMEOUT_MS; waited += 10) {
                vendors = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
                std::this_thread::sleep_for(std::chrono::milliseconds(vendors < 0 ? 10 : 50));
            }
            EXPECT_GE(vendors, 0) << "the day did not open its vendor file";
        } else if (c.typed == "vendors.fifo\n") {
            EXPECT_TRUE(comes_to_hold(day.pid, fifo));
        } else if (!c.out.empty()) {
            EXPECT_TRUE(file_comes_to_hold(folder + "/" + c.out, c.shown));
        } else {
            EXPECT_TRUE(read_until(day.master, c.shown, screen)) << screen;
        }
        close(day.master);
        double seconds = 0;
        const finished_day ended = end_of_day(day.pid, seconds);
        EXPECT_EQ(ended.status, 1) << c.in << c.typed;
        EXPECT_LT(seconds, 1.0) << c.in << c.typed;
        if (!c.out.empty()) {
            EXPECT_EQ(file_text(folder + "/" + c.out), c.out_file) << c.in << c.typed;
        }
        if (!c.err.empty()) {
            EXPECT_EQ(file_text(folder + "/" + c.err), c.err_file) << c.in << c.typed;
        }
        if (vendors >= 0)
            close(vendors);
        if (fed != day.master)
            close(fed);
    }
}

TEST_F(console_edges, ASigtermAtAnyMomentEndsTheDayWithinASecondWithAReportThatAgrees)
{
    // A day fed slowly over a pipe, half answers and all, up to a piece drawn at random; a
    // few microseconds after that last piece (or the vendor file's name), drawn too (while the day
    // may still answer it, or be about to wait for the next), SIGTERM. No more input comes: every
    // run must end by SIGTERM within a second of it, and once the offer is listed its report is
    // whole and counts every sale the day confirmed, and no other.
    write_file("stock.txt", "stall rice 1000000 1\n");
    // A new draw each time the test runs; a failure names its seed.
    const unsigned seed = std::random_device()();
    std::mt19937 draw(seed);
    constexpr int RUNS = 150;
    for (int run = 0; run < RUNS; ++run) {
        int writer = -1;
        const int in = input_pipe(false, writer);
        // None at all, some runs: the signal then comes while the day lists its offer.
        const std::size_t fed = draw() % 41;
        const auto then = std::chrono::nanoseconds(draw() % 40000);
        std::chrono::steady_clock::time_point sent;
        const finished_day day = run_day(folder, in, false, [&](int, pid_t pid) {
            type_on(writer, "stock.txt\n");
            constexpr std::array<std::string_view, 3> pieces{"rice\n", "1", "\n"};
            for (std::size_t piece = 0; piece < fed; ++piece) {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                type_on(writer, pieces[piece % pieces.size()]);
            }
            // A spin, not a sleep: a sleep takes fifty microseconds at the least.
            for (const auto written = std::chrono::steady_clock::now();
                 std::chrono::steady_clock::now() - written < then;) {
            }
            sent = std::chrono::steady_clock::now();
            EXPECT_EQ(kill(pid, SIGTERM), 0);
            return std::string();
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        close(writer);
        EXPECT_EQ(day.signal, SIGTERM) << "run " << run << ", seed " << seed;
        EXPECT_LT(seconds, 1.0) << "run " << run << ", seed " << seed;
        if (day.out.find(">>> Read 1 vendors") == std::string::npos)
            continue;
        std::size_t sales = 0;
        for (std::size_t at = 0;
             (at = day.out.find("You owe stall a total of 1 baht.\n", at)) != std::string::npos;
             ++at)
            ++sales;
        EXPECT_TRUE(day.out.ends_with(
            "\n>>> End of day details\n" +
            two_columns("stall made " + std::to_string(sales) + " baht today",
                        "Remaining inventory " + std::to_string(1000000 - sales) + " items")))
            << "run " << run << ", seed " << seed << ":\n"
            << day.out;
    }
}

TEST_F(console_edges, AfterSigtermTheNextReaderOfASharedFileGetsTheAnswersNotUsed)
{
    // Standard input a file whose offset the next reader shares; the day waits for its vendor
    // file, a FIFO no one writes, when SIGTERM comes: nothing more is written, and the answers
    // after the file's name are left for the next reader.
    const std::string fifo = folder + "/vendors.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    write_file("typed.txt", "vendors.fifo\nrice\n1\ndone\n");
    const int in = open((folder + "/typed.txt").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    const int shared = dup(in);
    const finished_day day = run_day(folder, in, false, [&](int out, pid_t pid) {
        std::string so_far;
        EXPECT_TRUE(read_until(out, "Enter name of input file: ", so_far)) << so_far;
        EXPECT_TRUE(comes_to_hold(pid, fifo));
        EXPECT_EQ(kill(pid, SIGTERM), 0);
        return so_far;
    });
    EXPECT_EQ(day.signal, SIGTERM);
    EXPECT_EQ(day.out, "Enter name of input file: ");
    EXPECT_EQ(day.err, "");
    std::array<char, 64> rest{};
    const ssize_t got = read(shared, rest.data(), rest.size());
    EXPECT_EQ(std::string(rest.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
              "rice\n1\ndone\n");
    close(shared);
}

// Whether the day `pid` is still running a moment after now.
bool still_running(pid_t pid)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return waitpid(pid, nullptr, WNOHANG) == 0;
}

TEST_F(console_edges, AnInterruptWhileAWriteWaitsEndsTheDayAndASecondEndsItAtOnce)
{
    // Standard output a pipe that fills because no one reads it: Ctrl-C (SIGINT by kill)
    // while the day waits to write ends the day, whose report is then written once the
    // reader comes back; or, while that report waits to be written, a second Ctrl-C ends the
    // process at once.
    std::string typed = "market.txt\n";
    for (int turn = 0; turn < 3000; ++turn)
        typed += "coffee\n";
    const std::string refused = "\033[31mNo vendor in this market sells coffee\033[m\n";
    for (const bool second : {false, true}) {
        int writer = -1;
        const int in = input_pipe(false, writer);
        type_on(writer, typed);
        const finished_day day = run_day(folder, in, false, [&](int out, pid_t pid) {
            // The pipe full and the day waiting to write more.
            int held = 0;
            for (int waited = 0; held < 65536 && waited < PROMPT_TIMEOUT_MS; waited += 10) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                EXPECT_EQ(ioctl(out, FIONREAD, &held), 0);
            }
            EXPECT_EQ(kill(pid, SIGINT), 0);
            EXPECT_TRUE(still_running(pid)) << "the report waits to be written";
            if (second) {
                EXPECT_EQ(kill(pid, SIGINT), 0);
                double seconds = 0;
                finished_day ended = end_of_day(pid, seconds);
                EXPECT_EQ(ended.signal, SIGINT);
                EXPECT_LT(seconds, 1.0);
            }
            return std::string();
        });
        close(writer);
        if (second)
            continue;
        EXPECT_EQ(day.signal, SIGINT);
        EXPECT_TRUE(day.out.ends_with(refused + item_prompt + report(0, 10, 0, 2)))
            << day.out.substr(day.out.size() - std::min<std::size_t>(day.out.size(), 400));
        std::size_t answered = 0;
        for (std::size_t at = 0; (at = day.out.find(refused, at)) != std::string::npos; ++at)
            ++answered;
        EXPECT_LT(answered, 3000U) << "the day went on after Ctrl-C";
    }
}

TEST_F(console_edges, AnInterruptWhileATerminalIsStoppedWithCtrlSIsTakenAtOnce)
{
    // Ctrl-S stops the terminal's output, and the day's next write waits: SIGINT (sent by
    // kill, since a typed Ctrl-C starts the output again) ends the day, whose report waits
    // for Ctrl-Q; or a second SIGINT ends the process at once, the terminal still stopped.
    for (const bool second : {false, true}) {
        const terminal_day day = start_terminal_day(folder, "", "", "err.txt");
        type_on(day.master, "market.txt\n");
        std::string screen;
        EXPECT_TRUE(read_until(day.master, listing(), screen)) << screen;
        type_on(day.master, "\x13rice\n");
        EXPECT_TRUE(still_running(day.pid));
        EXPECT_EQ(kill(day.pid, SIGINT), 0);
        EXPECT_TRUE(still_running(day.pid)) << "the report waits for the terminal";
        if (second) {
            EXPECT_EQ(kill(day.pid, SIGINT), 0);
        } else {
            type_on(day.master, "\x11");
        }
        double seconds = 0;
        const finished_day ended = end_of_day(day.pid, seconds);
        EXPECT_EQ(ended.signal, SIGINT);
        EXPECT_LT(seconds, 1.0);
        if (!second) {
            screen += read_to_end(day.master);
            EXPECT_EQ(screen, "Enter name of input file: " + listing() + quantity_prompt +
                                  report(0, 10, 0, 2));
        }
        close(day.master);
    }
}

}  // namespace
