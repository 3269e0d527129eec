// The vendor file's reader: opens, holds and reads the file, and notes what it does not take.
#ifndef MARKETDAY_VENDOR_FILE_H
#define MARKETDAY_VENDOR_FILE_H

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "vendor_line.h"
#include "vendor_table.h"

/// Bytes of one read from the vendor file: a line of at most LINE_LIMIT bytes and its NUL.
constexpr std::size_t LINE_READ_SIZE = 50;

/// The most bytes of a line that one read holds, before its NUL.
constexpr std::size_t LINE_LIMIT = LINE_READ_SIZE - 1;

/// The open vendor file as the loader reads it, through read(2) except where a test puts its
/// own call.
struct vendor_source {
    int fd;
    ssize_t (*read)(int fd, void* into, std::size_t size);
};

/// What the loader and the duplicate marking find about a line that is not taken as written.
/// A fault of the whole line (carriage_return, separator, heading_row) stands for its others.
enum class finding_kind : std::uint8_t {
    utf16_file,        ///< the file's first bytes look like UTF-16: no line of it is read
    carriage_return,   ///< the line holds one that ends no line: not before its newline
    separator,         ///< `hint`: what stands where spaces should; a space: `value`, its code
    heading_row,       ///< the first line not blank holds column names: no digit in its numbers
    nul_byte,          ///< `characters`: the characters of the line before it, where its text ends
    not_utf8,          ///< the first line in the file whose bytes are not valid UTF-8
    line_too_long,     ///< `bytes`: its bytes before the newline
    too_few_fields,    ///< `fields`: the fields it has
    name_too_long,     ///< `text`: the name, of `bytes`, more than NAME_LIMIT
    item_too_long,     ///< `text`: the item, of `bytes`, more than ITEM_LIMIT
    capital_item,      ///< `text`: the item, which no lowered request can match
    empty_number,      ///< `number`: the field, which the line end alone makes, read as 0
    not_plain_number,  ///< `number`: the field, its `text`, read as `value` (may be negative)
    negative_number,   ///< `number`: the field, stored as `value`
    too_many_fields,   ///< `fields`: the fields it has; `text`: what follows the fourth
    duplicate_item,    ///< `text`: the item, also sold on `other_line`
    duplicate_name,    ///< `text`: the vendor name, also on `other_line`
    rest_not_read,     ///< the market is full
};

/// What a finding's kind does to the line it names.
enum class finding_effect : std::uint8_t {
    noted,          ///< nothing: the line's bytes are read on as they are, unless another skips it
    taken,          ///< the line is stored, as the finding says (its vendor may be set aside)
    skipped,        ///< the line is not stored
    rest_not_read,  ///< neither this line nor any after it is read
};

/// What a finding of `kind` does to its line: the one place that decides it for each kind.
[[nodiscard]] constexpr finding_effect effect_of(finding_kind kind)
{
    // No default, so that a kind nobody decided on does not compile (-Wswitch).
    switch (kind) {  // GCOVR_EXCL_BR_LINE: the branch for a value that is no kind
    case finding_kind::carriage_return:
    case finding_kind::separator:
    case finding_kind::heading_row:
    case finding_kind::nul_byte:
    case finding_kind::not_utf8:
        return finding_effect::noted;
    case finding_kind::capital_item:
    case finding_kind::empty_number:
    case finding_kind::not_plain_number:
    case finding_kind::negative_number:
    case finding_kind::too_many_fields:
    case finding_kind::duplicate_item:
    case finding_kind::duplicate_name:
        return finding_effect::taken;
    case finding_kind::line_too_long:
    case finding_kind::too_few_fields:
    case finding_kind::name_too_long:
    case finding_kind::item_too_long:
        return finding_effect::skipped;
    case finding_kind::utf16_file:
    case finding_kind::rest_not_read:
        return finding_effect::rest_not_read;
    }
    return finding_effect::rest_not_read;  // GCOVR_EXCL_LINE: no kind comes here
}

/// A line of the vendor file, counted from 1, or a count of lines: a file may hold more lines
/// than a 32-bit number counts before its 20th vendor.
using line_number = std::int64_t;

/// The two number fields of a line.
enum class number_field : std::uint8_t { stock, price };

/// What a finding's note may add to its kind: what the loader saw that tells what to write.
/// One meaning per value; `none` for a finding that has no hint.
enum class finding_hint : std::uint8_t {
    none,
    fits_but_for_cr,  ///< line_too_long: the line fits but for the carriage return before its
                      ///< newline
    space_in_field,   ///< too_many_fields: a name or an item holds a space
    cr_line_ends,     ///< carriage_return: the line runs to the file's end and ends in one, as
                      ///< all the lines of an old Mac's file do
    tab,              ///< separator: the line holds a tab
    semicolons,       ///< separator: a line of too few fields splits into 4 at them and spaces
    commas,           ///< separator: a line of too few fields splits into 4 at them and spaces
    unicode_space,    ///< separator: the line holds a space separator other than U+0020
    decimal_point,    ///< not_plain_number: the number has a fraction, as 12.50
    other_digits,     ///< not_plain_number: it holds a decimal digit of a script but 0 to 9
};

/// One finding about line `line` of the vendor file, the fields not of its kind 0; `text` is
/// valid while the finding is handed over (it points into the loader's buffer or the table).
struct finding {
    finding_kind kind;
    line_number line = 0;
    std::string_view text{};
    std::int64_t bytes = 0;  ///< 64 bits: a line may be longer than a 32-bit size_t counts
    std::int32_t characters = 0;
    std::int32_t fields = 0;
    number_field number = number_field::stock;
    std::int32_t value = 0;
    line_number other_line = 0;
    finding_hint hint = finding_hint::none;
    bool line_skipped = false;  ///< its line is not stored, as its kind or the line's others say
};

/// Where findings go, in the order they are found: take(context, finding), if take is set.
struct finding_sink {
    void (*take)(void* context, const finding& found) = nullptr;
    void* context = nullptr;
};

/// What loading leaves beside the table.
struct loaded_file {
    int count = 0;                                   ///< records stored (at most 20)
    std::array<line_number, MAX_VENDORS> line_of{};  ///< the line each record was read from
    line_number skipped = 0;                         ///< lines a finding skipped
    int error = 0;  ///< errno of the read that ended loading, 0 when the file was read
};

/// Bytes to give the line buffer for the file open on `fd`: its length, never less than
/// LINE_READ_SIZE, and LINE_READ_SIZE when it is no regular file or cannot be measured.
[[nodiscard]] std::size_t line_buffer_size(int fd);

/// Fills `table` from position 0 with the vendors of `file`, each line read into `line_buffer`
/// (at least LINE_READ_SIZE bytes), and hands every finding to `sink` in line order.
[[nodiscard]] loaded_file load_vendors(vendor_source file, std::span<char> line_buffer,
                                       std::span<vendor_info, MAX_VENDORS> table,
                                       finding_sink sink = {});

/// Hands `sink` a finding per clash of each record that mark_duplicates flagged, naming the
/// earliest other record it clashes with; `line_of` holds the line of each record.
void note_duplicates(std::span<const vendor_info> loaded, std::span<const line_number> line_of,
                     finding_sink sink);

/// An open descriptor, closed when its holder goes or takes another (-1: none).
class file_descriptor {
  public:
    file_descriptor() = default;
    file_descriptor(const file_descriptor&) = delete;
    file_descriptor& operator=(const file_descriptor&) = delete;
    ~file_descriptor() { reset(); }
    /// Closes what is held, if anything, and holds `opened` instead.
    void reset(int opened = -1);
    /// The descriptor held, or -1.
    [[nodiscard]] int get() const { return fd; }

  private:
    int fd = -1;
};

struct buffer_releaser {
    void operator()(char* buffer) const { std::free(buffer); }
};

/// The vendor file held open from start-up to shutdown, and the line buffer it is read through.
struct held_file {
    file_descriptor fd{};
    std::unique_ptr<char[], buffer_releaser> allocated{};  ///< the line buffer, if it could be had
    std::array<char, LINE_READ_SIZE> one_read{};  ///< the line buffer when no other can be had
    std::span<char> line_buffer{};                ///< what the loader reads through
};

/// What opening a vendor file gave: its descriptor, or -1 and the errno that says why.
struct opened_file {
    int fd = -1;
    int error = 0;
};

/// Opens the vendor file `name` for reading, never as a controlling terminal nor inherited.
[[nodiscard]] opened_file open_vendor_file(const char* name);

/// Holds `fd`, the open vendor file, with a line buffer as long as the file, or one_read when
/// that much memory cannot be had.
void hold_vendor_file(held_file& file, int fd);

/// Closes the held file and releases its line buffer.
void release_vendor_file(held_file& file);

#endif
