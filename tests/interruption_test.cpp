#include "interruption.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console_input.h"

namespace {

// Runs `check` in a child process of its own, since what it catches and takes is the whole
// process's; the child's exit status (0: every check held) is returned. The child ends with
// exit, not _exit, so that an instrumented build writes its counts.
int in_child(const std::function<int()>& check)
{
    const pid_t pid = fork();
    if (pid == 0)
        std::exit(check());
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The disposition of `signal` now.
void (*disposition(int signal))(int)
{
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// Sends `signal` to this process after `delay`, from a thread that blocks it, so that the
// thread that waits takes it; then runs `after`, if any.
std::thread signal_later(int signal, std::chrono::milliseconds delay,
                         const std::function<void()>& after = {})
{
    return std::thread([=] {
        sigset_t own{};
        sigfillset(&own);
        pthread_sigmask(SIG_BLOCK, &own, nullptr);
        std::this_thread::sleep_for(delay);
        kill(getpid(), signal);
        if (after)
            after();
    });
}

extern "C" void do_nothing(int /*signal*/) {}

// Gives SIGUSR1 a handler that does nothing, without SA_RESTART: a call it cuts short fails
// with EINTR, with no interruption recorded.
void catch_another_signal()
{
    struct sigaction action {};
    action.sa_handler = do_nothing;
    sigaction(SIGUSR1, &action, nullptr);
}

// Catches the interruptions, and SIGUSR1 as catch_another_signal does; then sends SIGUSR1
// after 50 ms, and writes a byte to `to` 50 ms later, which ends a wait on its pipe.
std::thread another_signal_then_a_byte(int to)
{
    catch_interruptions();
    catch_another_signal();
    return signal_later(SIGUSR1, std::chrono::milliseconds(50), [to] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)!write(to, "x", 1);
    });
}

TEST(interruption, TakesTheFirstSignalOnceAndGivesBackTheDefaults)
{
    // SIGHUP ignored at start stays ignored; the first of two signals is the one taken, and
    // once taken every signal caught has its default disposition again.
    EXPECT_EQ(in_child([] {
                  std::signal(SIGHUP, SIG_IGN);
                  catch_interruptions();
                  // Caught once: a second call opens no second pipe.
                  const int next = dup(STDERR_FILENO);
                  close(next);
                  catch_interruptions();
                  const int after = dup(STDERR_FILENO);
                  close(after);
                  if (after != next)
                      return 6;
                  if (disposition(SIGHUP) != SIG_IGN || disposition(SIGINT) == SIG_DFL)
                      return 1;
                  if (interruption() != 0)
                      return 2;
                  std::raise(SIGTERM);
                  std::raise(SIGINT);
                  if (interruption() != SIGTERM || interruption() != SIGTERM)
                      return 3;
                  if (disposition(SIGINT) != SIG_DFL || disposition(SIGTERM) != SIG_DFL)
                      return 4;
                  return disposition(SIGHUP) == SIG_IGN ? 0 : 5;
              }),
              0);
}

TEST(interruption, AWaitEndsForASignalThatCameBeforeItOrWhileItWaits)
{
    for (const bool before : {true, false}) {
        EXPECT_EQ(in_child([before] {
                      std::array<int, 2> ends{};
                      if (pipe(ends.data()) != 0)
                          return 1;
                      catch_interruptions();
                      std::thread later;
                      if (before)
                          std::raise(SIGINT);
                      else
                          later = signal_later(SIGTERM, std::chrono::milliseconds(50));
                      const readiness waited = wait_until_ready(ends[0], POLLIN);
                      if (later.joinable())
                          later.join();
                      if (waited != readiness::interrupted)
                          return 2;
                      // Taken, the signal no longer ends a wait: the pipe is waited for alone.
                      if (write(ends[1], "x", 1) != 1)
                          return 3;
                      return wait_until_ready(ends[0], POLLIN) == readiness::ready ? 0 : 4;
                  }),
                  0)
            << (before ? "before the wait" : "while it waits");
    }
}

TEST(interruption, AWaitAndAReadGoOnAfterASignalThatIsNoInterruption)
{
    // A wait, or a blocking read, that another signal cuts short is made again.
    for (const bool reads : {false, true}) {
        EXPECT_EQ(in_child([reads] {
                      std::array<int, 2> ends{};
                      if (pipe(ends.data()) != 0)
                          return 1;
                      std::thread later = another_signal_then_a_byte(ends[1]);
                      std::array<char, 4> got{};
                      const bool went_on =
                          reads ? read_when_ready(ends[0], got.data(), got.size()) == 1
                                : wait_until_ready(ends[0], POLLIN) == readiness::ready;
                      later.join();
                      return went_on && interruption() == 0 ? 0 : 2;
                  }),
                  0)
            << (reads ? "read_when_ready" : "wait_until_ready");
    }
}

TEST(interruption, ReadsWhenReadyWaitingForWhatMayComeAndNotForAnEnd)
{
    std::string name = "/tmp/marketday_interruption_XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    const std::string fifo = name + "/vendors.fifo";
    const std::string empty = name + "/empty.txt";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::FILE* made = std::fopen(empty.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    // A FIFO that no one writes yet: its first read waits for its writer.
    EXPECT_EQ(in_child([&] {
                  const int fd = open_without_waiting(fifo.c_str(), O_CLOEXEC);
                  std::thread writer([&] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(50));
                      const int to = open(fifo.c_str(), O_WRONLY);
                      (void)!write(to, "v", 1);
                      close(to);
                  });
                  std::array<char, 4> got{};
                  const ssize_t n = read_when_ready(fd, got.data(), got.size());
                  writer.join();
                  return n == 1 && got[0] == 'v' ? 0 : 1;
              }),
              0);
    // A file's end, and a terminal's (Ctrl-D), on the first read as on any other.
    EXPECT_EQ(in_child([&] {
                  const int fd = open_without_waiting(empty.c_str(), O_CLOEXEC);
                  std::array<char, 4> got{};
                  return read_when_ready(fd, got.data(), got.size()) == 0 ? 0 : 1;
              }),
              0);
    EXPECT_EQ(in_child([] {
                  const int master = posix_openpt(O_RDWR | O_NOCTTY);
                  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 ||
                      write(master, "\x04", 1) != 1)
                      return 1;
                  const int fd = open_without_waiting(ptsname(master), O_NOCTTY);
                  std::array<char, 4> got{};
                  return read_when_ready(fd, got.data(), got.size()) == 0 ? 0 : 2;
              }),
              0);
    std::filesystem::remove_all(name);
}

TEST(interruption, ReadsWhenReadyNotPastAnInterruption)
{
    // Once a signal is taken, no read is made; and a wait that fails fails the read.
    EXPECT_EQ(in_child([] {
                  std::array<int, 2> ends{};
                  if (pipe2(ends.data(), O_NONBLOCK) != 0)
                      return 1;
                  std::array<char, 4> got{};
                  rlimit limit{};
                  getrlimit(RLIMIT_NOFILE, &limit);
                  rlimit none = limit;
                  none.rlim_cur = 0;
                  if (setrlimit(RLIMIT_NOFILE, &none) != 0)
                      return 2;
                  const bool failed =
                      read_when_ready(ends[0], got.data(), got.size()) == -1 && errno == EINVAL;
                  catch_interruptions();  // no descriptor for its pipe: nothing is caught
                  // Descriptors again, for an instrumented build to write its counts.
                  setrlimit(RLIMIT_NOFILE, &limit);
                  return failed && disposition(SIGINT) == SIG_DFL ? 0 : 3;
              }),
              0);
    EXPECT_EQ(in_child([] {
                  catch_interruptions();
                  std::raise(SIGHUP);
                  std::array<char, 4> got{};
                  const bool cancelled =
                      read_when_ready(STDIN_FILENO, got.data(), got.size()) == -1 &&
                      errno == ECANCELED;
                  return cancelled ? 0 : 1;
              }),
              0);
}

TEST(interruption, EndsTheProcessBySigintOrSigtermOnly)
{
    // SIGHUP ends the day with a status; SIGINT and SIGTERM are raised again (ignored here,
    // so that the child goes on to say so).
    for (const int signal : {0, SIGHUP, SIGINT, SIGTERM}) {
        EXPECT_EQ(in_child([signal] {
                      catch_interruptions();
                      if (signal != 0)
                          std::raise(signal);
                      if (interruption() != signal)
                          return 1;
                      std::signal(SIGINT, SIG_IGN);
                      std::signal(SIGTERM, SIG_IGN);
                      end_by_interruption();
                      return 0;
                  }),
                  0)
            << signal;
    }
    EXPECT_EQ(in_child([] {
                  catch_interruptions();
                  std::raise(SIGTERM);
                  end_by_interruption();
                  return 0;
              }),
              100 + SIGTERM);
}

TEST(interruption, ItsPipeNeverTakesAStandardDescriptor)
{
    // With standard input and output closed, the pipe's ends would be 0 and 1: they move past
    // 2, and when they cannot (too few descriptors), nothing is caught.
    const struct {
        rlim_t limit;
        bool caught;
    } cases[] = {{64, true}, {4, false}, {3, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(in_child([c] {
                      closefrom(STDERR_FILENO + 1);
                      close(STDIN_FILENO);
                      close(STDOUT_FILENO);
                      rlimit limit{};
                      getrlimit(RLIMIT_NOFILE, &limit);
                      limit.rlim_cur = c.limit;
                      if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
                          return 1;
                      catch_interruptions();
                      const bool held = (disposition(SIGINT) != SIG_DFL) == c.caught &&
                                        fcntl(STDIN_FILENO, F_GETFD) == -1 &&
                                        fcntl(STDOUT_FILENO, F_GETFD) == -1;
                      // Descriptors again, for an instrumented build to end as it must.
                      limit.rlim_cur = limit.rlim_max;
                      setrlimit(RLIMIT_NOFILE, &limit);
                      return held ? 0 : 2;
                  }),
                  0)
            << "limit " << c.limit;
    }
}

// Raises SIGINT as it writes, as if Ctrl-C came while the write was made.
ssize_t write_and_interrupt(int /*fd*/, const void* /*from*/, std::size_t size)
{
    std::raise(SIGINT);
    return static_cast<ssize_t>(size);
}

ssize_t read_nothing(int /*fd*/, void* /*into*/, std::size_t /*size*/)
{
    return -1;
}

TEST(interruption, ASignalTakenWhileTheConsoleWritesEndsItsInputBeforeAnyRead)
{
    EXPECT_EQ(in_child([] {
                  catch_interruptions();
                  const auto io = std::make_unique<console>();
                  start_console(*io, STDIN_FILENO, -1, read_nothing, write_and_interrupt);
                  put(io->out, "What? ");
                  std::array<char, 11> line{};
                  if (getstr(*io, line) != END_OF_INPUT || io->in_error != INTERRUPTED)
                      return 1;
                  io->in_error = 0;
                  if (getstr(*io, line) != END_OF_INPUT || io->in_error != INTERRUPTED)
                      return 3;
                  // The answers after it end at once, and keep why the first ended.
                  io->in_error = EIO;
                  return getstr(*io, line) == END_OF_INPUT && io->in_error == EIO ? 0 : 2;
              }),
              0);
}

// Hands out two answers in one read.
ssize_t read_two_answers(int /*fd*/, void* into, std::size_t size)
{
    constexpr std::string_view answers = "rice\nmore\n";
    return static_cast<ssize_t>(answers.copy(static_cast<char*>(into), size));
}

TEST(interruption, ASignalEndsTheAnswersReadAheadTooLeavingThemToGiveBack)
{
    EXPECT_EQ(in_child([] {
                  // A pipe with a byte in it, which poll finds readable at once.
                  std::array<int, 2> ends{};
                  if (pipe(ends.data()) != 0 || write(ends[1], "x", 1) != 1)
                      return 3;
                  catch_interruptions();
                  const auto io = std::make_unique<console>();
                  start_console(*io, ends[0], -1, read_two_answers, write_and_interrupt);
                  std::array<char, 11> line{};
                  if (getstr(*io, line) != 4)
                      return 1;
                  std::raise(SIGTERM);
                  const bool ended = getstr(*io, line) == END_OF_INPUT &&
                                     io->in_error == INTERRUPTED && io->unused == "more\n";
                  return ended ? 0 : 2;
              }),
              0);
}

ssize_t writes_counted = 0;

ssize_t count_write(int fd, const void* from, std::size_t size)
{
    ++writes_counted;
    return ::write(fd, from, size);
}

TEST(interruption, WritesToASocketWithoutWaitingAndToABlockDeviceAsItIs)
{
    // A socket has no description of its own to open: each send is made non-blocking, and a
    // full socket is waited for in poll, as a pipe is. A write function a test gives is kept.
    // A block device (as a file) never keeps a write waiting: it is written as it is.
    std::array<int, 2> ends{};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends.data()), 0);
    const auto out = std::make_unique<output_end>();
    start_output(*out, ends[0], ::write);
    const std::string text(4 * CONSOLE_BLOCK_SIZE, 'x');
    std::size_t got = 0;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<char> block(text.size());
        while (got < text.size()) {
            const ssize_t n = read(ends[1], block.data(), block.size());
            got += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
    });
    put(*out, text);
    EXPECT_TRUE(flush(*out));
    reader.join();
    EXPECT_EQ(got, text.size());
    EXPECT_EQ(out->write_fd, ends[0]);
    start_output(*out, ends[0], count_write);
    put(*out, "rice\n");
    EXPECT_TRUE(flush(*out));
    EXPECT_EQ(writes_counted, 1);
    close(ends[0]);
    close(ends[1]);
    const int device = open("/dev/loop0", O_PATH | O_CLOEXEC);
    if (device < 0)
        GTEST_SKIP() << "no block device /dev/loop0 to look at";
    start_output(*out, device,
                 [](int, const void*, std::size_t size) { return static_cast<ssize_t>(size); });
    put(*out, "rice\n");
    EXPECT_TRUE(flush(*out));
    EXPECT_EQ(out->write_fd, device);
    close(device);
}

}  // namespace
