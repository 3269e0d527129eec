// What is said about the vendor file: each note's wording, its failures, and --check.
#include "notes.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "console_output.h"
#include "vendor_file.h"
#include "vendor_table.h"

namespace {

// Says how to shorten a field of `bytes` to its `limit`, with the characters of it that
// `limit` bytes hold where they are not as many.
void print_shortening(output_end& out, std::int64_t bytes, std::int32_t limit,
                      std::int32_t characters)
{
    print(out, "' is %d bytes; shorten it to %d bytes", bytes, limit);
    if (characters != limit)
        print(out, " (%d characters)", characters);
}

}  // namespace

void word_note(output_end& out, std::string_view file, const finding& found)
{
    // A note fits in 100 columns where the file's name and the texts it quotes are short.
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
        print(out, "the line is %d bytes%s; shorten it to %d bytes", found.bytes,
              found.hint == finding_hint::fits_but_for_cr ? " with its carriage return" : "",
              std::int64_t{LINE_LIMIT});
        break;
    case finding_kind::too_few_fields:
        print(out, "the line has %d of a vendor's 4 fields%s", found.fields,
              found.hint == finding_hint::tab_separated ? "; separate them with spaces, not tabs"
                                                        : ": name, item, stock, price");
        break;
    case finding_kind::name_too_long:
        print(out, "the vendor name '%s", found.text);
        print_shortening(out, found.bytes, std::int32_t{NAME_LIMIT}, found.characters);
        break;
    case finding_kind::item_too_long:
        print(out, "the item '%s", found.text);
        print_shortening(out, found.bytes, std::int32_t{ITEM_LIMIT}, found.characters);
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
              found.hint == finding_hint::space_in_field
                  ? "; write the name and the item without spaces"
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
        print(out, "the market holds at most %d vendors; the rest of the file is not read",
              MAX_VENDORS);
        break;
    }
    put(out, effect_of(found.kind) == finding_effect::skipped ? "; line skipped\n" : "\n");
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
        load_vendors({file.fd.get(), ::read}, file.line_buffer, vendors, sink);
    const std::span<vendor_info> table =
        std::span(vendors).first(static_cast<std::size_t>(loaded.count));
    mark_duplicates(table);
    note_duplicates(table, loaded.line_of, sink);
    if (loaded.error != 0) {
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
