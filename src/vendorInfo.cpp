#include "vendorInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>

#include "console_input.h"
#include "vendor_table.h"

namespace {

// The longest item request read; no item is as long, so a longer one is sold by no one.
constexpr int REQUEST_LIMIT = 100;
// The longest quantity answer read; a longer one is refused.
constexpr int QUANTITY_LIMIT = 100;

enum class turn { next, end };

std::span<vendor_info> loaded_vendors(const market_day& day)
{
    return std::span(vendors).first(static_cast<std::size_t>(day.vendor_count));
}

// Says `format` with its arguments on standard error at once, in one write.
template <typename... Args>
void say_failure(output_end& err, std::type_identity_t<detail::checked_format<Args...>> format,
                 const Args&... args)
{
    print(err, format, args...);
    (void)flush(err);
}

// Says `format` with its arguments as a line in red, or plain when the day is told to write no
// colour sequences.
template <typename... Args>
void red_line(market_day& day, std::type_identity_t<detail::checked_format<Args...>> format,
              const Args&... args)
{
    if (day.coloured)
        put(day.io.out, "\033[31m");
    print(day.io.out, format, args...);
    put(day.io.out, day.coloured ? "\033[m\n" : "\n");
}

// Ends the left column of a two-column line: pads what was printed of it, as print counts it
// (columns on a terminal, bytes elsewhere), to 50 (a longer text is never cut) and adds the
// one separating space.
void end_left_column(output_end& out, std::size_t printed)
{
    constexpr std::size_t width = 50;
    constexpr std::string_view spaces = "                                                   ";
    static_assert(spaces.size() == width + 1);
    put(out, spaces.substr(0, printed < width ? width - printed + 1 : 1));
}

void list_vendor(market_day& day, const vendor_info& vendor)
{
    if (vendor.duplicate != 0) {
        red_line(day, "Duplicate record detected!");
        return;
    }
    end_left_column(day.io.out, print(day.io.out, "%s sells %s for %d each", vendor.name.data(),
                                      vendor.item.data(), vendor.price));
    print(day.io.out, "Inventory %d items\n", vendor.inventory);
}

void report_vendor(output_end& out, const vendor_info& vendor)
{
    if (vendor.duplicate != 0)
        return;
    end_left_column(out, print(out, "%s made %d baht today", vendor.name.data(), vendor.income));
    print(out, "Remaining inventory %d items\n", vendor.inventory);
}

void answer_sale(market_day& day, const purchase_result& sale)
{
    if (sale.status == PURCHASE_DONE)
        print(day.io.out, "You owe %s a total of %d baht.\n", sale.name.data(), sale.total);
    else
        red_line(day, "Sorry -- %s %s", sale.name.data(),
                 sale.status == PURCHASE_SHORT ? "does not have enough items available"
                                               : "cannot take an amount that large");
}

// Reads an answer as getstr does, and says once, on standard error, when one ends in a
// carriage return: it stays part of the answer, so a day script saved with CRLF line ends
// would otherwise play a day of its own without a word. The whole line counts: an answer too
// long to keep is cut, but its last byte is still seen.
int read_answer(market_day& day, std::span<char> buffer)
{
    const int length = getstr(day.io, buffer);
    if (length != END_OF_INPUT && day.io.ended_in_cr && !day.carriage_returns_told) {
        day.carriage_returns_told = true;
        say_failure(day.err, "marketday: the answers end in carriage returns; save the day's "
                             "script with newline line ends\n");
    }
    return length;
}

turn sell(market_day& day, int index)
{
    put(day.io.out, "How many do you want to buy? ");
    // The whole answer counts: 00000000003 is 3, and a number past 32 bits is more than any
    // vendor can sell, whatever its stock. An answer too long to hold is refused, never read
    // by its start alone.
    std::array<char, QUANTITY_LIMIT + 2> answer;  // NOLINT: getstr fills what is read
    const int length = read_answer(day, answer);
    if (length == END_OF_INPUT)
        return turn::end;
    const std::string_view text(answer.data(), static_cast<std::size_t>(length));
    const std::int64_t quantity = length > QUANTITY_LIMIT ? 0 : read_whole_number(text);
    if (quantity < 1) {
        red_line(day, "You must enter a positive whole number for the number of items");
        return turn::next;
    }
    const std::span<vendor_info> loaded = loaded_vendors(day);
    answer_sale(
        day, quantity > std::numeric_limits<std::int32_t>::max()
                 ? purchase_result{PURCHASE_SHORT, loaded[static_cast<std::size_t>(index)].name, 0}
                 : purchase(index, static_cast<std::int32_t>(quantity), loaded));
    return turn::next;
}

turn buying_turn(market_day& day)
{
    std::array<char, REQUEST_LIMIT + 1> request{};
    put(day.io.out, "What do you want to buy? (DONE to end) ");
    if (read_answer(day, request) == END_OF_INPUT)
        return turn::end;
    // The command is recognised as typed: "Done" is lowered and looked up like any item.
    const std::string_view typed = field_text(request);
    if (typed == "DONE" || typed == "done")
        return turn::end;
    if (typed.empty()) {
        put(day.io.out, "Please enter an item name\n");
        return turn::next;
    }
    // Lowered in place, so `typed` holds the lowered request; the buffer's NUL still ends it.
    strnlower(std::span(request).first(typed.size()));
    const std::string_view item = typed;
    const search_result found = search(request.data(), loaded_vendors(day));
    if (found.status == SEARCH_FOUND)
        return sell(day, found.index);
    if (found.status == SEARCH_DUPLICATE)
        red_line(day, "This item has duplicate records, please choose another item");
    else
        red_line(day, "No vendor in this market sells %s", item);
    return turn::next;
}

// Says how to shorten a field of `bytes` to its `limit`, with the characters of it that
// `limit` bytes hold where they are not as many.
void print_shortening(output_end& out, std::int64_t bytes, std::int32_t limit,
                      std::int32_t characters)
{
    print(out, "' is %d bytes; shorten it to %d bytes", bytes, limit);
    if (characters != limit)
        print(out, " (%d characters)", characters);
}

// Words a finding about the vendor file `file` as a note on `out`: "FILE:LINE: ", what was
// found and what to write instead, and "; line skipped" when its kind skips the line. A note
// fits in 100 columns where the file's name and the texts it quotes are short.
void word_note(output_end& out, std::string_view file, const finding& found)
{
    print(out, "%s:%d: ", file, found.line);
    const char* field = found.number == number_field::stock ? "stock" : "price";
    // No default, so that a kind without its wording does not compile (-Wswitch); the branch
    // for a value that is no kind is never taken.
    switch (found.kind) {  // GCOVR_EXCL_BR_LINE
    case finding_kind::utf16_file:
        print(out, "the file looks like UTF-16, and none of it is read; save it as UTF-8");
        break;
    case finding_kind::carriage_return:
        print(out,
              "the line holds a carriage return mid-line; save the file with newline line ends");
        break;
    case finding_kind::nul_byte:
        // Its place among the characters, counted from 1 as an editor counts them.
        print(out, "the line has a NUL byte as character %d, which ends it; remove the NUL byte",
              found.characters + 1);
        break;
    case finding_kind::not_utf8:
        print(out, "the line is not valid UTF-8; save the file as UTF-8");
        break;
    case finding_kind::line_too_long:
        print(out, "the line is %d bytes%s; shorten it to 49 bytes", found.bytes,
              found.hint ? " with its carriage return" : "");
        break;
    case finding_kind::too_few_fields:
        print(out, "the line has %d of a vendor's 4 fields%s", found.fields,
              found.hint ? "; separate them with spaces, not tabs" : ": name, item, stock, price");
        break;
    case finding_kind::name_too_long:
        print(out, "the vendor name '%s", found.text);
        print_shortening(out, found.bytes, 19, found.characters);
        break;
    case finding_kind::item_too_long:
        print(out, "the item '%s", found.text);
        print_shortening(out, found.bytes, 15, found.characters);
        break;
    case finding_kind::capital_item:
        print(out, "the item '%s' has capital letters: no one can buy it; write it in lower case",
              found.text);
        break;
    case finding_kind::empty_number:
        print(out, "the %s is empty; read as 0", field);
        break;
    case finding_kind::not_plain_number:
        print(out, "the %s '%s' reads as %d%s; write digits alone", field, found.text, found.value,
              found.value < 0 ? ", below 0" : "");
        break;
    case finding_kind::negative_number:
        print(out, "the %s %d is below 0; write a %s of 0 or more", field, found.value, field);
        break;
    case finding_kind::too_many_fields:
        print(out, "the line has %d fields, and a vendor has 4%s", found.fields,
              found.hint ? "; write the name and the item without spaces"
                         : ": the rest is ignored");
        break;
    case finding_kind::duplicate_item:
        print(out, "the item '%s' is also sold on line %d; vendor set aside as a duplicate",
              found.text, found.other_line);
        break;
    case finding_kind::duplicate_name:
        print(out, "the vendor name '%s' is also on line %d; vendor set aside as a duplicate",
              found.text, found.other_line);
        break;
    case finding_kind::rest_not_read:
        print(out, "the market holds at most 20 vendors; the rest of the file is not read");
        break;
    }
    put(out, effect_of(found.kind) == finding_effect::skipped ? "; line skipped\n" : "\n");
}

/// Where the notes about the vendor file go: with the day, to standard error, each as it is
/// made; with --check, to standard output, as its result.
enum class notes_to : std::uint8_t { standard_error, standard_output };

// The notes about the vendor file `file`, and whether any was made.
struct note_target {
    output_end& out;
    std::string_view file;
    bool flush_each;
    bool noted = false;
};

// Takes a finding of the loader or of the duplicate marking, and words it.
void note(void* context, const finding& found)
{
    note_target& to = *static_cast<note_target*>(context);
    to.noted = true;
    word_note(to.out, to.file, found);
    if (to.flush_each)
        (void)flush(to.out);
}

// Loads and marks the vendors of the open file named `file`, with a note where `notes` says
// for each line not taken as written, then a line on `err` if a read failed; returns whether
// it noted any line.
bool take_vendors(market_day& day, notes_to notes, std::string_view file)
{
    const bool to_error = notes == notes_to::standard_error;
    note_target target{
        .out = to_error ? day.err : day.io.out, .file = file, .flush_each = to_error};
    const finding_sink sink{note, &target};
    day.loaded = load_vendors({day.vendor_file.get(), ::read}, day.line_buffer, vendors, sink);
    day.vendor_count = day.loaded.count;
    mark_duplicates(loaded_vendors(day), day.loaded.line_of, sink);
    if (day.loaded.error != 0) {
        // After the notes, wherever they went.
        (void)flush(target.out);
        say_failure(day.err, "marketday: %s could not be read: %s\n", shell_quoted{file},
                    std::strerror(day.loaded.error));
    }
    return target.noted;
}

// The last line of --check: the vendors a shopper can buy from (not set aside, an item without
// capitals, a stock of at least 1), then each kind left out and the lines skipped, where there
// are any.
void print_count_line(output_end& out, const char* name, const market_day& day)
{
    std::int32_t set_aside = 0;
    std::int32_t capitals = 0;
    std::int32_t no_stock = 0;
    for (const vendor_info& vendor : loaded_vendors(day)) {
        if (vendor.duplicate != 0)
            ++set_aside;
        else if (has_capitals(field_text(vendor.item)))
            ++capitals;
        else if (vendor.inventory < 1)
            ++no_stock;
    }
    const std::int32_t for_sale = day.vendor_count - set_aside - capitals - no_stock;
    print(out, "%s: %d %s for sale", name, for_sale, for_sale == 1 ? "vendor" : "vendors");
    if (capitals > 0)
        print(out, ", %d %s", capitals,
              capitals == 1 ? "whose item has capitals" : "whose items have capitals");
    if (no_stock > 0)
        print(out, ", %d with no stock", no_stock);
    if (set_aside > 0)
        print(out, ", %d set aside as duplicates", set_aside);
    if (day.loaded.skipped > 0)
        print(out, ", %d %s skipped", day.loaded.skipped,
              day.loaded.skipped == 1 ? "line" : "lines");
    put(out, "\n");
}

// Opens the vendor file as a careful tool does: it never becomes the controlling terminal of
// a day that has none, and no program started later inherits it. The day catches no signal
// (it ignores some, and handles none), so no open is interrupted.
int open_vendor_file(const char* name)
{
    return ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

// Holds `fd`, the vendor file opened by `name`, and gives the loader its line buffer; when
// `fd` is -1, says on `err` that `name` could not be opened, and `error` why, and returns false.
bool hold_vendor_file(market_day& day, int fd, const char* name, int error)
{
    day.vendor_file.reset(fd);
    if (fd < 0) {
        say_failure(day.err, "marketday: %s could not be opened: %s\n", shell_quoted{name},
                    std::strerror(error));
        return false;
    }
    allocate_line_buffer(day);
    return true;
}

// Tries `name` again without the spaces, tabs and carriage returns it ends in (a name
// completed by a line editor, say). When that opens, `name` keeps the shorter name;
// otherwise it is left as typed. Returns the descriptor or -1.
int open_without_trailing_blanks(std::span<char> name)
{
    const std::string_view typed = field_text(name);
    const std::size_t kept = typed.find_last_not_of(" \t\r") + 1;
    if (kept == 0 || kept == typed.size())
        return -1;
    const char dropped = name[kept];
    name[kept] = '\0';
    const int fd = open_vendor_file(name.data());
    if (fd < 0)
        name[kept] = dropped;
    return fd;
}

// Holds `fd`, the vendor file opened by `name`, as hold_vendor_file does; when it is -1, says
// first in the dialogue that `name` cannot be opened.
bool hold_market_file(market_day& day, int fd, const char* name, int error)
{
    if (fd < 0) {
        print(day.io.out, "%s cannot be opened.\n", name);
        // The dialogue's line first, then why: on a terminal they share, in the order said.
        (void)flush(day.io.out);
    }
    return hold_vendor_file(day, fd, name, error);
}

// Asks for the vendor file and opens it, as open_market says. A name that does not exist as
// typed, and that ends in spaces, tabs or carriage returns, is tried once more without them;
// `file_name` then holds the name the file was opened by.
bool open_typed_market(market_day& day)
{
    put(day.io.out, "Enter name of input file: ");
    // At the end of input, whatever was typed so far is the name; a name that a failed read
    // cut short is none. Opening the file may wait (a FIFO, a slow device); the prompt is on
    // screen by then, written before the name was read.
    if (read_answer(day, day.file_name) == END_OF_INPUT &&
        (day.io.in_error != 0 || day.io.out.failed))
        return false;
    int fd = open_vendor_file(day.file_name.data());
    const int error = errno;
    // Only a name that does not exist is tried again: a file that exists but cannot be opened
    // is reported as it is, never swapped for another.
    if (fd < 0 && error == ENOENT)
        fd = open_without_trailing_blanks(day.file_name);
    return hold_market_file(day, fd, day.file_name.data(), error);
}

// Opens the vendor file, the one named on the command line or else one asked for, and sets up
// the line buffer; when the file cannot be opened, says so (on `io`, and why on `err`) and
// returns false. A name from the command line is opened as given: the retry without trailing
// blanks is for a typed name, not for a shell's argument.
bool open_market(market_day& day)
{
    if (day.given_name == nullptr)
        return open_typed_market(day);
    const int fd = open_vendor_file(day.given_name);
    return hold_market_file(day, fd, day.given_name, errno);
}

// The name the vendor file was opened by: the command line's, or the one typed.
const char* market_file_name(const market_day& day)
{
    return day.given_name != nullptr ? day.given_name : day.file_name.data();
}

// Runs buying turns until "DONE" or "done", the end of input, or nothing left for sale.
void run_dialogue(market_day& day)
{
    while (check_vendors(loaded_vendors(day)) != 0 && buying_turn(day) == turn::next) {
    }
}

// Prints what each usable vendor took and has left.
void report_day(market_day& day)
{
    put(day.io.out, "\n>>> End of day details\n");
    for (const vendor_info& vendor : loaded_vendors(day))
        report_vendor(day.io.out, vendor);
}

}  // namespace

void file_descriptor::reset(int opened)
{
    // The file is only read: a failed close loses nothing, and Linux has closed it either way.
    if (fd >= 0)
        ::close(fd);
    fd = opened;
}

void allocate_line_buffer(market_day& day)
{
    // malloc, not a zero-filled container: the buffer is only ever read into, so a huge
    // file's length costs address space, not memory.
    const std::size_t size = line_buffer_size(day.vendor_file.get());
    day.allocated.reset(static_cast<char*>(std::malloc(size)));
    day.line_buffer =
        day.allocated ? std::span(day.allocated.get(), size) : std::span(day.one_read);
}

void list_offer(market_day& day)
{
    const char* const name = market_file_name(day);
    (void)take_vendors(day, notes_to::standard_error, name);
    print(day.io.out, "\n>>> Read %d vendors from file %s\n", day.vendor_count, name);
    for (const vendor_info& vendor : loaded_vendors(day))
        list_vendor(day, vendor);
    put(day.io.out, "\n");
}

int run_market(market_day& day)
{
    if (!open_market(day))
        return 1;
    list_offer(day);
    run_dialogue(day);
    report_day(day);
    return 0;
}

int check_vendor_file(market_day& day, const char* name)
{
    day.failure_status = 2;
    const int fd = open_vendor_file(name);
    if (!hold_vendor_file(day, fd, name, errno))
        return 2;
    const bool noted = take_vendors(day, notes_to::standard_output, name);
    if (day.loaded.error != 0)
        return 2;
    print_count_line(day.io.out, name, day);
    return noted ? 1 : 0;
}

int close_market(market_day& day, int status)
{
    day.vendor_file.reset();
    day.allocated.reset();
    const bool written = close_output(day.io.out);
    const int left_error = give_back_input(day.io);
    if (day.io.in_error != 0)
        say_failure(day.err, "marketday: standard input could not be read: %s\n",
                    day.io.in_error == TERMINAL_HUNG_UP ? "the terminal hung up"
                                                        : std::strerror(day.io.in_error));
    if (left_error != 0)
        say_failure(day.err,
                    "marketday: standard input could not be left where the day stopped reading: "
                    "%s\n",
                    std::strerror(left_error));
    if (!written)
        say_failure(day.err, "marketday: standard output could not be written: %s\n",
                    std::strerror(day.io.out.error));
    // A message lost to standard error fails the run at its end, as close_stdout does, but
    // stops nothing: the dialogue on standard output is whole.
    const bool failed = day.loaded.error != 0 || day.io.in_error != 0 || left_error != 0 ||
                        !written || day.err.failed;
    return failed ? std::max(status, day.failure_status) : status;
}

#ifndef MARKETDAY_NO_MAIN
// Fuzz targets and test drivers link the phases above and bring their own entry point.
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
int refuse_with(market_day& day, detail::checked_format<std::string_view> format,
                std::string_view argument)
{
    print(day.err, format, argument);
    put(day.err, USAGE);
    put(day.err, TRY_HELP);
    (void)flush(day.err);
    return 2;
}

// Refuses `argument`, which cannot stand where it is, as refuse_with does.
int refuse(market_day& day, std::string_view argument)
{
    return refuse_with(day, "marketday: unexpected argument '%s'\n", argument);
}

// Answers --help, --version or --check FILE (--check=FILE), given alone.
int answer_option(market_day& day, std::span<char*> arguments)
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
        return check_vendor_file(day, named.joined != nullptr ? named.joined : arguments[1]);
    }
    return 0;
}

// Plays the day on the vendor file that `operands` name, or asking for it when they are
// none; a second operand is refused.
int play_day(market_day& day, std::span<char*> operands)
{
    if (operands.size() > 1)
        return refuse(day, operands[1]);
    day.given_name = operands.empty() ? nullptr : operands[0];
    return run_market(day);
}

// Answers the command line: a day (on FILE, or asking for its name), or an option. An
// argument that starts with '-', but "-" itself, is an option unless "--" came before it.
int answer_arguments(market_day& day, std::span<char*> arguments)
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
    // A reader of standard output that went away, a file-size limit and a terminal that hung
    // up then fail the write or the read that meets them, which the day reports and ends on as
    // on any other failure, instead of killing the process with nothing said or given back. No
    // handler runs: only the dispositions change.
    (void)std::signal(SIGPIPE, SIG_IGN);
    (void)std::signal(SIGXFSZ, SIG_IGN);
    (void)std::signal(SIGHUP, SIG_IGN);
    start_console(standard_console, STDIN_FILENO, STDOUT_FILENO, ::read, ::write);
    start_output(standard_error, STDERR_FILENO, ::write);
    market_day day{.io = standard_console, .err = standard_error, .coloured = colours_wanted()};
    const int status =
        answer_arguments(day, std::span(argv, static_cast<std::size_t>(argc)).subspan(1));
    return close_market(day, status);
}
#endif
