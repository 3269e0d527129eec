// The day itself: the opening listing, the buying dialogue, the report, and the close.
#include "vendorInfo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>
#include <type_traits>

#include "console_input.h"
#include "interruption.h"
#include "notes.h"
#include "vendor_file.h"
#include "vendor_table.h"

namespace {

// The longest item request read; no item is as long, so a longer one is sold by no one.
constexpr int REQUEST_LIMIT = 100;
// The longest quantity answer read; a longer one is refused.
constexpr int QUANTITY_LIMIT = 100;

enum class turn { next, end };

std::span<vendor_info> loaded_vendors(const market_day& day)
{
    return std::span(vendors).first(static_cast<std::size_t>(day.loaded.count));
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
// long to keep is cut, but its last byte is still seen. Inline: it is asked for twice a turn,
// and -O2 leaves it out of line without the word.
inline int read_answer(market_day& day, std::span<char> buffer)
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
    std::array<char, REQUEST_LIMIT + 1> request;  // NOLINT: getstr fills what is read
    put(day.io.out, "What do you want to buy? (DONE to end) ");
    if (read_answer(day, request) == END_OF_INPUT)
        return turn::end;
    // The command is recognised as typed: "Done" is lowered and looked up like any item. The
    // request ends at its first NUL, as the C string that getstr leaves does.
    const std::string_view typed = request.data();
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
    const int fd = open_vendor_file(name.data()).fd;
    if (fd < 0)
        name[kept] = dropped;
    return fd;
}

// Opens the vendor file whose name was typed into `file_name`. A name that does not exist as
// typed, and that ends in spaces, tabs or carriage returns, is tried once more without them;
// `file_name` then holds the name the file was opened by.
opened_file open_typed_name(market_day& day)
{
    opened_file opened = open_vendor_file(day.file_name.data());
    // Only a name that does not exist is tried again: a file that exists but cannot be opened
    // is reported as it is, never swapped for another.
    if (opened.fd < 0 && opened.error == ENOENT)
        opened.fd = open_without_trailing_blanks(day.file_name);
    return opened;
}

// Asks for the vendor file's name; false when no name came.
bool ask_file_name(market_day& day)
{
    put(day.io.out, "Enter name of input file: ");
    // At the end of input, whatever was typed so far is the name; a name that a failed read
    // cut short is none. Opening the file may wait (a FIFO, a slow device); the prompt is on
    // screen by then, written before the name was read.
    return read_answer(day, day.file_name) != END_OF_INPUT ||
           (day.io.in_error == 0 && !day.io.out.failed);
}

// The name the vendor file was opened by: the command line's, or the one typed.
const char* market_file_name(const market_day& day)
{
    return day.given_name != nullptr ? day.given_name : day.file_name.data();
}

// Opens the vendor file, the one named on the command line or else one asked for, and holds
// it with its line buffer; when it cannot be opened, says so (in the dialogue, and why on
// `err`) and returns false. A name from the command line is opened as given: the retry
// without trailing blanks is for a typed name, not for a shell's argument.
bool open_market(market_day& day)
{
    if (day.given_name == nullptr && !ask_file_name(day))
        return false;
    const opened_file opened =
        day.given_name != nullptr ? open_vendor_file(day.given_name) : open_typed_name(day);
    const char* const name = market_file_name(day);
    if (opened.fd < 0) {
        print(day.io.out, "%s cannot be opened.\n", name);
        // The dialogue's line first, then why: on a terminal they share, in the order said.
        (void)flush(day.io.out);
        say_not_opened(day.err, name, opened.error);
        return false;
    }
    hold_vendor_file(day.file, opened.fd);
    return true;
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

bool list_offer(market_day& day)
{
    const char* const name = market_file_name(day);
    day.loaded = take_vendors(day.file, name, notes_to::standard_error, day.io.out, day.err).loaded;
    // Before the listing a signal leaves nothing to list or report; once it is printed, the
    // report follows it, whenever the signal comes.
    if (interruption() != 0)
        return false;
    print(day.io.out, "\n>>> Read %d vendors from file %s\n", day.loaded.count, name);
    for (const vendor_info& vendor : loaded_vendors(day))
        list_vendor(day, vendor);
    put(day.io.out, "\n");
    return true;
}

run_status run_market(market_day& day)
{
    catch_interruptions();
    if (!open_market(day))
        return {1};
    if (!list_offer(day))
        return {1};
    run_dialogue(day);
    report_day(day);
    return {0};
}

int close_market(market_day& day, run_status run)
{
    release_vendor_file(day.file);
    const bool written = close_output(day.io.out);
    const int left_error = give_back_input(day.io);
    if (day.io.in_error != 0 && day.io.in_error != INTERRUPTED)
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
    // The report was printed all the same; the status tells that it is not the whole day: the
    // vendor file not read whole (said by list_offer), standard input not read or not given
    // back, the output not written. A message lost to standard error fails the run at its end,
    // as close_stdout does, but stops nothing: the dialogue on standard output is whole.
    // A hang-up that came as a signal is a failure of its own, unless the terminal said so.
    const bool hung_up = interruption() == SIGHUP && day.io.in_error != TERMINAL_HUNG_UP;
    if (hung_up)
        say_failure(day.err, "marketday: hung up (SIGHUP)\n");
    const bool failed = hung_up || day.loaded.error != 0 || day.io.in_error != 0 ||
                        left_error != 0 || !written || day.err.failed;
    // Ctrl-C and SIGTERM end the process by that signal, once the report is written.
    end_by_interruption();
    return failed ? std::max(run.status, run.on_failure) : run.status;
}
