// Drives the built marketday as a person does: each answer is typed only once its prompt is on
// screen, over a pair of pipes and over a pseudo-terminal. A prompt that does not arrive within
// a few seconds fails the test, so a build that holds its output while waiting cannot pass.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int PROMPT_TIMEOUT_MS = 5000;

/// Typed as an answer: the end of input (Ctrl-D on a terminal, the pipe closed otherwise).
constexpr std::string_view END_OF_INPUT = "\x04";

enum class transport { pipes, terminal };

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
    console_session(transport how, const std::string& folder) : how_(how)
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
            run_marketday(folder, {typed[0], typed[1], shown[0], shown[1]});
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
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            setsid();
            const int own = open(terminal.c_str(), O_RDWR);
            dup2(own, STDIN_FILENO);
            dup2(own, STDOUT_FILENO);
            dup2(own, STDERR_FILENO);
            run_marketday(folder, {own, slave, master, -1});
        }
        close(slave);
        to_ = master;
        from_ = master;
    }

    [[noreturn]] static void run_marketday(const std::string& folder, std::array<int, 4> spare)
    {
        for (const int fd : spare) {
            if (fd > STDERR_FILENO)
                close(fd);
        }
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        // A cross build's program runs under the emulator that runs this test.
        if (std::string_view(MARKETDAY_EMULATOR).empty())
            execl(MARKETDAY_BINARY, "marketday", static_cast<char*>(nullptr));
        else
            execlp(MARKETDAY_EMULATOR, MARKETDAY_EMULATOR, MARKETDAY_BINARY,
                   static_cast<char*>(nullptr));
        _exit(127);
    }

    transport how_;
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string seen_;
};

std::string market_folder()
{
    std::string folder = "/tmp/marketday_interactive_XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return {};
    std::FILE* market = std::fopen((folder + "/market.txt").c_str(), "w");
    std::fputs("stall1 mango 30 25\n"
               "stall2 rice 10 40\n"
               "stall3 mango 5 20\n"
               "big gold 5 2147483647\n"
               "malee tea 2 15\n",
               market);
    std::fclose(market);
    return folder;
}

void play(transport how, const day_script& day)
{
    const std::string folder = market_folder();
    ASSERT_FALSE(folder.empty());
    std::string expected;
    {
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
    std::filesystem::remove_all(folder);
}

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
    return "\n>>> Read 5 vendors from file market.txt\n"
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

TEST(interactive, EveryPromptIsOnScreenBeforeTheAnswerIsAskedFor)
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

TEST(interactive, TheEndOfInputAtEitherPromptEndsTheDayWithItsReport)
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

TEST(interactive, AFileThatCannotBeOpenedEndsTheDayAtOnce)
{
    const day_script day{
        {{"Enter name of input file: ", "nosuch.txt"}}, "nosuch.txt cannot be opened.\n", 1};
    for (const transport how : {transport::pipes, transport::terminal})
        play(how, day);
}

}  // namespace
