// What is said about the vendor file: each note's wording, its failures, and --check.
#include "notes.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>

#include "console_output.h"
#include "interruption.h"
#include "vendor_file.h"
#include "vendor_table.h"

namespace {

// The columns a note may take on a terminal, for a file name of up to 12 columns: a text it
// quotes is cut to what fits.
constexpr std::size_t NOTE_WIDTH = 100;

// How a note starts: the file's name and the line.
constexpr const char* NOTE_START = "%s:%d: ";

// The end of a note about a line that is not stored.
constexpr std::string_view SKIPPED = "; line skipped";

// How a note names a space that is not the plain one.
const char* space_name(std::int32_t code)
{
    switch (code) {
    case 0xa0:
        return "a no-break space";
    case 0x202f:
        return "a narrow no-break space";
    case 0x3000:
        return "an ideographic space";
    default:
        return "a space";
    }
}

// The code point `code` as Unicode writes it after "U+": four hexadecimal digits or more.
struct code_point {
    std::array<char, 9> digits{};
    std::size_t size = 0;

    explicit code_point(std::int32_t code)
        : size(static_cast<std::size_t>(
              std::snprintf(digits.data(), digits.size(), "%04X", static_cast<unsigned>(code))))
    {
    }
    [[nodiscard]] std::string_view text() const { return {digits.data(), size}; }
};

// Words a finding of kind separator, on a note's line of which `used` columns are taken.
void word_separator(output_end& out, std::size_t used, const finding& found)
{
    if (found.hint == finding_hint::tab)
        print_within(out, NOTE_WIDTH, used,
                     "the line has a tab; use spaces between fields, not tabs");
    else if (found.hint == finding_hint::semicolons)
        print_within(out, NOTE_WIDTH, used,
                     "the line has semicolons; use spaces between fields, not semicolons");
    else if (found.hint == finding_hint::commas)
        print_within(out, NOTE_WIDTH, used,
                     "the line has commas; use spaces between fields, not commas");
    else
        print_within(out, NOTE_WIDTH, used, "the line has %s, U+%s; use a plain space",
                     std::string_view(space_name(found.value)), code_point(found.value).text());
}

// Words a finding of kind not_plain_number, as word_separator words its kind: what the field
// reads as, and what to write instead.
void word_number(output_end& out, std::size_t used, const finding& found)
{
    const bool stock = found.number == number_field::stock;
    const std::string_view field = stock ? "stock" : "price";
    const std::string_view below = found.value < 0 ? ", below 0" : "";
    const fitted text{found.text};
    if (found.hint == finding_hint::decimal_point)
        print_within(out, NOTE_WIDTH, used, "the %s '%s' reads as %d%s; write a whole number of %s",
                     field, text, found.value, below, std::string_view(stock ? "items" : "baht"));
    else if (found.hint == finding_hint::other_digits)
        print_within(out, NOTE_WIDTH, used,
                     "the %s '%s' reads as %d%s; write it in the digits 0 to 9", field, text,
                     found.value, below);
    else
        print_within(out, NOTE_WIDTH, used, "the %s '%s' reads as %d%s; write digits alone", field,
                     text, found.value, below);
}

}  // namespace

void word_note(output_end& out, std::string_view file, const finding& found)
{
    print(out, NOTE_START, file, found.line);
    const std::size_t used =
        shown_columns(NOTE_START, file, found.line) + (found.line_skipped ? SKIPPED.size() : 0);
    const std::string_view field = found.number == number_field::stock ? "stock" : "price";
    // No default, so that a kind without its wording does not compile (-Wswitch); the branch
    // for a value that is no kind is never taken.
    switch (found.kind) {  // GCOVR_EXCL_BR_LINE
    case finding_kind::utf16_file:
        print(out, "the file looks like UTF-16, and none of it is read; save it as UTF-8");
        break;
    case finding_kind::carriage_return:
        if (found.hint == finding_hint::cr_line_ends)
            print(out, "the lines end in carriage returns alone; use newline line ends");
        else
            print(out, "the line has a carriage return mid-line; use newline line ends");
        break;
    case finding_kind::separator:
        word_separator(out, used, found);
        break;
    case finding_kind::heading_row:
        print(out, "the line holds column names, not a vendor; delete it");
        break;
    case finding_kind::nul_byte:
        // Its place among the characters, counted from 1 as an editor counts them.
        print(out, "the line has a NUL byte as character %d, which ends it; delete the NUL",
              found.characters + 1);
        break;
    case finding_kind::not_utf8:
        print(out, "the line is not valid UTF-8; save the file as UTF-8");
        break;
    case finding_kind::line_too_long:
        print(out, "the line is %d bytes%s; shorten it to %d bytes", found.bytes,
              found.hint == finding_hint::fits_but_for_cr ? " with its carriage return" : "",
              std::int64_t{LINE_LIMIT});
        break;
    case finding_kind::too_few_fields:
        print(out, "the line has %d of %d fields; write a name, item, stock and price",
              found.fields, std::int32_t{FIELD_COUNT});
        break;
    case finding_kind::name_too_long:
        print_within(out, NOTE_WIDTH, used, "the name is %d bytes; %d fit: '%s'; shorten it",
                     found.bytes, std::int64_t{NAME_LIMIT}, fitted{found.text, NAME_LIMIT});
        break;
    case finding_kind::item_too_long:
        print_within(out, NOTE_WIDTH, used, "the item is %d bytes; %d fit: '%s'; shorten it",
                     found.bytes, std::int64_t{ITEM_LIMIT}, fitted{found.text, ITEM_LIMIT});
        break;
    case finding_kind::capital_item:
        print_within(out, NOTE_WIDTH, used,
                     "the item '%s' has capitals: no one can buy it; use lower case",
                     fitted{found.text});
        break;
    case finding_kind::empty_number:
        print(out, "the %s is empty, and reads as 0; write a %s", field, field);
        break;
    case finding_kind::not_plain_number:
        word_number(out, used, found);
        break;
    case finding_kind::negative_number:
        print(out, "the %s %d is below 0; write a %s of 0 or more", field, found.value, field);
        break;
    case finding_kind::too_many_fields:
        if (found.hint == finding_hint::space_in_field)
            print(out, "the line has %d fields, not %d; write the name and the item without spaces",
                  found.fields, std::int32_t{FIELD_COUNT});
        else
            print_within(out, NOTE_WIDTH, used,
                         "the line has %d fields, not %d: '%s' is ignored; delete it", found.fields,
                         std::int32_t{FIELD_COUNT}, fitted{found.text});
        break;
    case finding_kind::duplicate_item:
        print_within(out, NOTE_WIDTH, used,
                     "the item '%s' is also sold on line %d; set aside: delete one line",
                     fitted{found.text}, found.other_line);
        break;
    case finding_kind::duplicate_name:
        print_within(out, NOTE_WIDTH, used,
                     "the name '%s' is also on line %d; set aside: rename one vendor",
                     fitted{found.text}, found.other_line);
        break;
    case finding_kind::rest_not_read:
        print(out, "the market holds at most %d vendors; move the rest to another market's file",
              MAX_VENDORS);
        break;
    }
    put(out, found.line_skipped ? SKIPPED : "");
    put(out, "\n");
}

namespace {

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

// The last line of --check: the vendors a shopper can buy from (not set aside, an item without
// capitals, a stock of at least 1), then each kind left out and the lines skipped, where there
// are any.
void print_count_line(output_end& out, const char* name, const loaded_file& loaded)
{
    std::int32_t set_aside = 0;
    std::int32_t capitals = 0;
    std::int32_t no_stock = 0;
    for (const vendor_info& vendor :
         std::span(vendors).first(static_cast<std::size_t>(loaded.count))) {
        if (vendor.duplicate != 0)
            ++set_aside;
        else if (has_capitals(field_text(vendor.item)))
            ++capitals;
        else if (vendor.inventory < 1)
            ++no_stock;
    }
    const std::int32_t for_sale = loaded.count - set_aside - capitals - no_stock;
    print(out, "%s: %d %s for sale", name, for_sale, for_sale == 1 ? "vendor" : "vendors");
    if (capitals > 0)
        print(out, ", %d %s", capitals,
              capitals == 1 ? "whose item has capitals" : "whose items have capitals");
    if (no_stock > 0)
        print(out, ", %d with no stock", no_stock);
    if (set_aside > 0)
        print(out, ", %d set aside as duplicates", set_aside);
    if (loaded.skipped > 0)
        print(out, ", %d %s skipped", loaded.skipped, loaded.skipped == 1 ? "line" : "lines");
    put(out, "\n");
}

}  // namespace

taken_vendors take_vendors(const held_file& file, std::string_view name, notes_to notes,
                           output_end& out, output_end& err)
{
    const bool to_error = notes == notes_to::standard_error;
    note_target target{.out = to_error ? err : out, .file = name, .flush_each = to_error};
    const finding_sink sink{note, &target};
    const loaded_file loaded =
        load_vendors({file.fd.get(), read_when_ready}, file.line_buffer, vendors, sink);
    const std::span<vendor_info> table =
        std::span(vendors).first(static_cast<std::size_t>(loaded.count));
    mark_duplicates(table);
    note_duplicates(table, loaded.line_of, sink);
    // A read that a signal cut short has nothing to say: the signal ends the day.
    if (loaded.error != 0 && interruption() == 0) {
        // After the notes, wherever they went.
        (void)flush(target.out);
        print(err, "marketday: %s could not be read: %s\n", shell_quoted{name},
              std::strerror(loaded.error));
        (void)flush(err);
    }
    return {loaded, target.noted};
}

void say_not_opened(output_end& err, const char* name, int error)
{
    print(err, "marketday: %s could not be opened: %s\n", shell_quoted{name}, std::strerror(error));
    (void)flush(err);
}

int check_vendor_file(output_end& out, output_end& err, held_file& file, const char* name)
{
    const opened_file opened = open_vendor_file(name);
    if (opened.fd < 0) {
        say_not_opened(err, name, opened.error);
        return CHECK_FAILURE;
    }
    hold_vendor_file(file, opened.fd);
    const taken_vendors taken = take_vendors(file, name, notes_to::standard_output, out, err);
    if (taken.loaded.error != 0)
        return CHECK_FAILURE;
    print_count_line(out, name, taken.loaded);
    return taken.noted ? 1 : 0;
}
