#include "vendorInfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "console_input.h"
#include "vendor_table.h"

namespace {

enum class turn { next, end };

constexpr std::string_view OUTPUT_FAILED = "marketday: standard output could not be written\n";

std::span<vendor_info> loaded_vendors(const market_day& day)
{
    return std::span(vendors).first(static_cast<std::size_t>(day.vendor_count));
}

void red_line(output_end& out, const char* text)
{
    print(out, "\033[31m%s\033[m\n", text);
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

void list_vendor(output_end& out, const vendor_info& vendor)
{
    if (vendor.duplicate != 0) {
        red_line(out, "Duplicate record detected!");
        return;
    }
    end_left_column(out, print(out, "%s sells %s for %d each", vendor.name.data(),
                               vendor.item.data(), vendor.price));
    print(out, "Inventory %d items\n", vendor.inventory);
}

void report_vendor(output_end& out, const vendor_info& vendor)
{
    if (vendor.duplicate != 0)
        return;
    end_left_column(out, print(out, "%s made %d baht today", vendor.name.data(), vendor.income));
    print(out, "Remaining inventory %d items\n", vendor.inventory);
}

void answer_sale(output_end& out, const purchase_result& sale)
{
    if (sale.status == PURCHASE_DONE)
        print(out, "You owe %s a total of %d baht.\n", sale.name.data(), sale.total);
    else if (sale.status == PURCHASE_SHORT)
        print(out, "\033[31m%s -- %s %s\033[m\n", "Sorry", sale.name.data(),
              "does not have enough items available");
    else
        print(out, "\033[31m%s -- %s %s\033[m\n", "Sorry", sale.name.data(),
              "cannot take an amount that large");
}

turn sell(market_day& day, int index)
{
    put(day.io.out, "How many do you want to buy? ");
    // The whole answer counts: 00000000003 is 3, and a number past 32 bits is more than any
    // stock. An answer too long to hold is refused, never read by its start alone.
    std::array<char, QUANTITY_LIMIT + 2> answer;  // NOLINT: getstr fills what is read
    const int typed = getstr(day.io, answer);
    if (typed == END_OF_INPUT)
        return turn::end;
    const std::string_view text(answer.data(), static_cast<std::size_t>(typed));
    const std::int32_t quantity = typed > QUANTITY_LIMIT ? 0 : read_number(text);
    if (quantity < 1) {
        red_line(day.io.out, "You must enter a positive whole number for the number of items");
        return turn::next;
    }
    answer_sale(day.io.out, purchase(index, quantity, loaded_vendors(day)));
    return turn::next;
}

turn buying_turn(market_day& day)
{
    std::array<char, ITEM_LIMIT + 1> request{};
    put(day.io.out, "What do you want to buy? (DONE to end) ");
    if (getstr(day.io, request) == END_OF_INPUT)
        return turn::end;
    // The command is recognised as typed: "Done" is lowered and looked up like any item.
    const std::string_view typed = field_text(request);
    if (typed == "DONE" || typed == "done")
        return turn::end;
    if (typed.empty()) {
        put(day.io.out, "Please enter an item name\n");
        return turn::next;
    }
    strnlower(std::span(request).first(typed.size()));
    const search_result found = search(typed, loaded_vendors(day));
    if (found.status == SEARCH_FOUND)
        return sell(day, found.index);
    if (found.status == SEARCH_DUPLICATE)
        red_line(day.io.out, "This item has duplicate records, please choose another item");
    else
        print(day.io.out, "\033[31m%s %s\033[m\n", "No vendor in this market sells", typed);
    return turn::next;
}

// Opens the vendor file as a careful tool does: it never becomes the controlling terminal of
// a day that has none, and no program started later inherits it. The day catches no signal,
// so no open is interrupted.
int open_vendor_file(const char* name)
{
    return ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
}

// Tries `name` again without the spaces, tabs and carriage returns it ends in (a name
// completed by a line editor, or typed into a script with CRLF line ends). When that opens,
// `name` keeps the shorter name; otherwise it is left as typed. Returns the descriptor or -1.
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
    day.line_buffer.reset(static_cast<char*>(std::malloc(size)));
    day.lines = day.line_buffer ? std::span(day.line_buffer.get(), size) : std::span(day.one_read);
}

bool open_market(market_day& day)
{
    put(day.io.out, "Enter name of input file: ");
    // At the end of input, whatever was typed so far is the name; a name that a failed read
    // cut short is none. Opening the file may wait (a FIFO, a slow device); the prompt is on
    // screen by then, written before the name was read.
    if (getstr(day.io, day.file_name) == END_OF_INPUT &&
        (day.io.in_error != 0 || day.io.out.failed))
        return false;
    day.vendor_file.reset(open_vendor_file(day.file_name.data()));
    const int error = errno;
    if (day.vendor_file.get() < 0)
        day.vendor_file.reset(open_without_trailing_blanks(day.file_name));
    if (day.vendor_file.get() < 0) {
        print(day.io.out, "%s cannot be opened.\n", day.file_name.data());
        // The dialogue's line first, then why: on a terminal they share, in the order said.
        (void)flush(day.io.out);
        print(day.err, "marketday: %s could not be opened: %s\n", day.file_name.data(),
              std::strerror(error));
        return false;
    }
    allocate_line_buffer(day);
    return true;
}

void list_offer(market_day& day)
{
    day.loaded = load_vendors({day.vendor_file.get(), ::read}, day.lines, vendors);
    day.vendor_count = day.loaded.count;
    if (day.loaded.error != 0)
        print(day.err, "marketday: %s could not be read: %s\n", day.file_name.data(),
              std::strerror(day.loaded.error));
    print(day.io.out, "\n>>> Read %d vendors from file %s\n", day.vendor_count,
          day.file_name.data());
    mark_duplicates(loaded_vendors(day), day.loaded.lines);
    for (const vendor_info& vendor : loaded_vendors(day))
        list_vendor(day.io.out, vendor);
    put(day.io.out, "\n");
}

void run_dialogue(market_day& day)
{
    while (check_vendors(loaded_vendors(day)) != 0 && buying_turn(day) == turn::next) {
    }
}

void report_day(market_day& day)
{
    put(day.io.out, "\n>>> End of day details\n");
    for (const vendor_info& vendor : loaded_vendors(day))
        report_vendor(day.io.out, vendor);
}

int close_market(market_day& day, int status)
{
    day.vendor_file.reset();
    day.line_buffer.reset();
    const bool written = flush(day.io.out);
    give_back_input(day.io);
    status = day.loaded.error != 0 ? 1 : status;
    // The day's report is printed all the same; the status tells that it is not the whole day.
    if (day.io.in_error != 0) {
        print(day.err, "marketday: standard input could not be read: %s\n",
              std::strerror(day.io.in_error));
        status = 1;
    }
    if (!written) {
        put(day.err, OUTPUT_FAILED);
        status = 1;
    }
    return status;
}

int run_market(market_day& day)
{
    if (!open_market(day))
        return close_market(day, 1);
    list_offer(day);
    run_dialogue(day);
    report_day(day);
    return close_market(day, 0);
}

#ifndef MARKETDAY_NO_MAIN
// Fuzz targets and test drivers link the phases above and bring their own entry point.
namespace {

constexpr const char* USAGE = "Usage: marketday [--help | --version]";
constexpr const char* TRY_HELP = "Try 'marketday --help' for more information.";
constexpr const char* COPYRIGHT = "Copyright 2026 The marketday developers; MIT licence.";

constexpr std::string_view HELP =
    "Play one trading day of a small market.\n"
    "\n"
    "marketday asks for the name of a vendor file and lists what its vendors offer.\n"
    "Then it reads what to buy from standard input, one answer per line, until DONE,\n"
    "done or the end of input, and ends with a report of what each vendor took and\n"
    "has left.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "The manual page tells the whole day: man marketday\n";

// Answers --help or --version, given alone; any other argument is refused with status 2,
// before anything is read.
int answer_arguments(market_day& day, std::span<char*> arguments)
{
    const std::string_view first = arguments[0];
    const bool known = first == "--help" || first == "--version";
    if (!known || arguments.size() > 1) {
        // One print, so that the refusal is written whole, in one write.
        print(day.err, "marketday: unexpected argument '%s'\n%s\n%s\n",
              known ? arguments[1] : arguments[0], USAGE, TRY_HELP);
        return 2;
    }
    if (first == "--help") {
        print(day.io.out, "%s\n", USAGE);
        put(day.io.out, HELP);
    } else {
        print(day.io.out, "marketday %s\n%s\n", MARKETDAY_VERSION, COPYRIGHT);
    }
    return close_market(day, 0);
}

// All zero when compiled, so its blocks take no memory until they are used: with its ends set
// here it would be stored whole in the executable, and a run-time initialiser would fill it.
constinit console standard_console{};
constinit output_end standard_error{};

// Closes standard output after the day: some systems (NFS, disk quotas) report a failed write
// only then. It is reported as any failed write is; one reported already ended the output.
int close_standard_output(market_day& day, int status)
{
    if (day.io.out.failed || close(STDOUT_FILENO) == 0)
        return status;
    put(day.err, OUTPUT_FAILED);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    start_console(standard_console, STDIN_FILENO, STDOUT_FILENO, ::read, ::write);
    start_output(standard_error, STDERR_FILENO, ::write, output_mode::lines);
    market_day day{.io = standard_console, .err = standard_error};
    const int status =
        argc > 1 ? answer_arguments(day, std::span(argv, static_cast<std::size_t>(argc)).subspan(1))
                 : run_market(day);
    return close_standard_output(day, status);
}
#endif
