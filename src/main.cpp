// The program's entry: the command line, its options and their texts, and main, a run's outline.
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "console_input.h"
#include "console_output.h"
#include "notes.h"
#include "vendorInfo.h"

namespace {

constexpr std::string_view USAGE = "Usage: marketday [--] [FILE]\n"
                                   "  or:  marketday --help | --version | --check FILE\n";
constexpr std::string_view TRY_HELP = "Try 'marketday --help' for more information.\n";
constexpr const char* COPYRIGHT = "Copyright 2026 The marketday developers; MIT licence.";

constexpr std::string_view HELP =
    "Play one trading day of a small market.\n"
    "\n"
    "marketday lists what the vendors of the vendor file FILE offer, or first asks\n"
    "for the file's name when none is given. Then it reads what to buy from standard\n"
    "input, one answer per line, until DONE, done or the end of input, and ends with\n"
    "a report of what each vendor took and has left. A note on standard error names\n"
    "each line of the vendor file that the day does not take as written, and why.\n"
    "\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "  --check FILE  read the vendor file FILE as the day would, print the notes and\n"
    "                a count of its vendors, and exit, with status 1 if any note\n"
    "  --            end the options, so that FILE may start with '-'\n"
    "\n"
    "A NO_COLOR that is set and not empty turns the colours off.\n"
    "The manual page tells the whole day and every exit status: man marketday\n";

enum class option_does : std::uint8_t { help, version, check };

// An option: its name, and how many arguments it stands for, itself included; one of 2 may
// also be given with its argument after '=' (--check=FILE).
struct option {
    std::string_view name;
    option_does does;
    std::size_t size;
};

constexpr std::array OPTIONS{option{"--help", option_does::help, 1},
                             option{"--version", option_does::version, 1},
                             option{"--check", option_does::check, 2}};

// An argument that names an option: the option (null: none), the arguments it stands for, and
// its own argument when that came after '='.
struct named_option {
    const option* known = nullptr;
    std::size_t size = 0;
    const char* joined = nullptr;
};

named_option find_option(const char* argument)
{
    for (const option& known : OPTIONS) {
        std::string_view rest = argument;
        if (!rest.starts_with(known.name))
            continue;
        // remove_prefix, not substr: nothing here may call into libstdc++ (its range check).
        rest.remove_prefix(known.name.size());
        if (rest.empty())
            return {&known, known.size, nullptr};
        if (known.size == 2 && rest.starts_with('='))
            return {&known, 1, rest.data() + 1};
    }
    return {};
}

// Refuses the command line with status 2, before anything is read: `format` says what is
// wrong with `argument`, and the usage follows. It is held until it is whole, and written in
// one write.
run_status refuse_with(market_day& day, detail::checked_format<std::string_view> format,
                       std::string_view argument)
{
    print(day.err, format, argument);
    put(day.err, USAGE);
    put(day.err, TRY_HELP);
    (void)flush(day.err);
    return {2};
}

// Refuses `argument`, which cannot stand where it is, as refuse_with does.
run_status refuse(market_day& day, std::string_view argument)
{
    return refuse_with(day, "marketday: unexpected argument '%s'\n", argument);
}

// Answers --help, --version or --check FILE (--check=FILE), given alone.
run_status answer_option(market_day& day, std::span<char*> arguments)
{
    const named_option named = find_option(arguments[0]);
    if (named.known == nullptr)
        return refuse(day, arguments[0]);
    if (named.size > arguments.size())
        return refuse_with(day, "marketday: option '%s' requires an argument\n", arguments[0]);
    if (arguments.size() > named.size)
        return refuse(day, arguments[named.size]);
    // No default, so that an option without its answer does not compile (-Wswitch); the branch
    // for a value that is no option's is never taken.
    switch (named.known->does) {  // GCOVR_EXCL_BR_LINE
    case option_does::help:
        put(day.io.out, USAGE);
        put(day.io.out, HELP);
        break;
    case option_does::version:
        print(day.io.out, "marketday %s\n%s\n", MARKETDAY_VERSION, COPYRIGHT);
        break;
    case option_does::check:
        return {check_vendor_file(day.io.out, day.err, day.file,
                                  named.joined != nullptr ? named.joined : arguments[1]),
                CHECK_FAILURE};
    }
    return {0};
}

// Plays the day on the vendor file that `operands` name, or asking for it when they are
// none; a second operand is refused.
run_status play_day(market_day& day, std::span<char*> operands)
{
    if (operands.size() > 1)
        return refuse(day, operands[1]);
    day.given_name = operands.empty() ? nullptr : operands[0];
    return run_market(day);
}

// Answers the command line: a day (on FILE, or asking for its name), or an option. An
// argument that starts with '-', but "-" itself, is an option unless "--" came before it.
run_status answer_arguments(market_day& day, std::span<char*> arguments)
{
    const std::string_view first = arguments.empty() ? "" : arguments[0];
    if (first == "--")
        return play_day(day, arguments.subspan(1));
    if (first.starts_with('-') && first != "-")
        return answer_option(day, arguments);
    return play_day(day, arguments);
}

// A NO_COLOR that is set and not empty asks for no colour sequences; an empty one is as if it
// were unset. It is the one variable read, from the environment the program was given.
bool colours_wanted()
{
    const char* const no_color = std::getenv("NO_COLOR");
    return no_color == nullptr || *no_color == '\0';
}

// Zero when the program starts, so that they take memory only as the day uses them.
constinit console standard_console{};
constinit output_end standard_error{};

}  // namespace

int main(int argc, char** argv)
{
    // A reader of standard output that went away and a file-size limit then fail the write
    // that meets them, which the day reports and ends on as on any other failure, instead of
    // killing the process with nothing said or given back. The day catches the signals that
    // end it with its report once it starts (interruption.h).
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    start_console(standard_console, STDIN_FILENO, STDOUT_FILENO, ::read, ::write);
    start_output(standard_error, STDERR_FILENO, ::write);
    market_day day{.io = standard_console, .err = standard_error, .coloured = colours_wanted()};
    const run_status run =
        answer_arguments(day, std::span(argv, static_cast<std::size_t>(argc)).subspan(1));
    return close_market(day, run);
}
