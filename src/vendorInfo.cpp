#include "vendorInfo.h"

#include <cstdint>
#include <span>
#include <string_view>

#include "console_input.h"
#include "vendor_table.h"

namespace {

enum class turn { next, end };

std::span<vendor_info> loaded_vendors(const market_day& day)
{
    return std::span(vendors).first(static_cast<std::size_t>(day.vendor_count));
}

void prompt(std::FILE* out, const char* text)
{
    std::fputs(text, out);
    std::fflush(out);
}

void red_line(std::FILE* out, const char* text)
{
    std::fprintf(out, "\033[31m%s\033[m\n", text);
}

// Ends the left column of a two-column line: pads what was printed of it to 50 characters
// (a longer text is never cut) and adds the one separating space.
void end_left_column(std::FILE* out, int printed)
{
    constexpr int width = 50;
    std::fprintf(out, "%*s", printed < width ? width - printed + 1 : 1, "");
}

void list_vendor(std::FILE* out, const vendor_info& vendor)
{
    if (vendor.duplicate != 0) {
        red_line(out, "Duplicate record detected!");
        return;
    }
    end_left_column(out, std::fprintf(out, "%s sells %s for %d each", vendor.name.data(),
                                      vendor.item.data(), vendor.price));
    std::fprintf(out, "Inventory %d items\n", vendor.inventory);
}

void report_vendor(std::FILE* out, const vendor_info& vendor)
{
    if (vendor.duplicate != 0)
        return;
    end_left_column(out,
                    std::fprintf(out, "%s made %d baht today", vendor.name.data(), vendor.income));
    std::fprintf(out, "Remaining inventory %d items\n", vendor.inventory);
}

void answer_sale(std::FILE* out, const purchase_result& sale)
{
    if (sale.status == PURCHASE_DONE)
        std::fprintf(out, "You owe %s a total of %d baht.\n", sale.name.data(), sale.total);
    else if (sale.status == PURCHASE_SHORT)
        std::fprintf(out, "\033[31m%s -- %s %s\033[m\n", "Sorry", sale.name.data(),
                     "does not have enough items available");
    else
        std::fprintf(out, "\033[31m%s -- %s %s\033[m\n", "Sorry", sale.name.data(),
                     "cannot take an amount that large");
}

turn sell(const market_day& day, int index)
{
    std::array<char, QUANTITY_LIMIT + 1> answer{};
    prompt(day.out, "How many do you want to buy? ");
    if (getstr(day.in, answer) == END_OF_INPUT)
        return turn::end;
    const std::int32_t quantity = read_number(field_text(answer));
    if (quantity < 1) {
        red_line(day.out, "You must enter a positive whole number for the number of items");
        return turn::next;
    }
    answer_sale(day.out, purchase(index, quantity, loaded_vendors(day)));
    return turn::next;
}

turn buying_turn(const market_day& day)
{
    std::array<char, ITEM_LIMIT + 1> request{};
    prompt(day.out, "What do you want to buy? (DONE to end) ");
    if (getstr(day.in, request) == END_OF_INPUT)
        return turn::end;
    // The command is recognised as typed: "Done" is lowered and looked up like any item.
    const std::string_view typed = field_text(request);
    if (typed == "DONE" || typed == "done")
        return turn::end;
    if (typed.empty()) {
        std::fputs("Please enter an item name\n", day.out);
        return turn::next;
    }
    strnlower(std::span(request).first(typed.size()));
    const search_result found = search(typed, loaded_vendors(day));
    if (found.status == SEARCH_FOUND)
        return sell(day, found.index);
    if (found.status == SEARCH_DUPLICATE)
        red_line(day.out, "This item has duplicate records, please choose another item");
    else
        std::fprintf(day.out, "\033[31m%s %s\033[m\n", "No vendor in this market sells",
                     request.data());
    return turn::next;
}

void allocate_line_buffer(market_day& day)
{
    // malloc, not a zero-filled container: the buffer is only ever read into, so a huge
    // file's length costs address space, not memory.
    std::size_t size = line_buffer_size(day.vendor_file.get());
    day.line_buffer.reset(static_cast<char*>(std::malloc(size)));
    if (!day.line_buffer) {
        size = LINE_READ_SIZE;
        day.line_buffer.reset(static_cast<char*>(std::malloc(size)));
    }
    day.line_buffer_size = day.line_buffer ? size : 0;
}

}  // namespace

bool open_market(market_day& day)
{
    prompt(day.out, "Enter name of input file: ");
    // At the end of input, whatever was typed so far is the name.
    (void)getstr(day.in, day.file_name);
    day.vendor_file.reset(std::fopen(day.file_name.data(), "r"));
    if (!day.vendor_file) {
        std::fprintf(day.out, "%s cannot be opened.\n", day.file_name.data());
        return false;
    }
    allocate_line_buffer(day);
    return true;
}

void list_offer(market_day& day)
{
    day.vendor_count =
        load_vendors(day.vendor_file.get(), {day.line_buffer.get(), day.line_buffer_size}, vendors);
    std::fprintf(day.out, "\n>>> Read %d vendors from file %s\n", day.vendor_count,
                 day.file_name.data());
    mark_duplicates(loaded_vendors(day));
    for (const vendor_info& vendor : loaded_vendors(day))
        list_vendor(day.out, vendor);
    std::fputc('\n', day.out);
}

void run_dialogue(market_day& day)
{
    while (check_vendors(loaded_vendors(day)) != 0 && buying_turn(day) == turn::next) {
    }
}

void report_day(market_day& day)
{
    std::fputs("\n>>> End of day details\n", day.out);
    for (const vendor_info& vendor : loaded_vendors(day))
        report_vendor(day.out, vendor);
}

int close_market(market_day& day, int status)
{
    day.vendor_file.reset();
    day.line_buffer.reset();
    if (std::fflush(day.out) != 0 || std::ferror(day.out) != 0) {
        std::fputs("marketday: standard output could not be written\n", day.err);
        return 1;
    }
    return status;
}

#ifndef MARKETDAY_NO_MAIN
// Fuzz targets link the phases above and bring their own entry point.
int main()
{
    market_day day{.in = stdin, .out = stdout, .err = stderr};
    if (!open_market(day))
        return close_market(day, 1);
    list_offer(day);
    run_dialogue(day);
    report_day(day);
    return close_market(day, 0);
}
#endif
