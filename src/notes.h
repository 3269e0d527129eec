// What is said about the vendor file: each note's wording, its failures, and --check.
#ifndef MARKETDAY_NOTES_H
#define MARKETDAY_NOTES_H

#include <cstdint>
#include <string_view>

#include "console_output.h"
#include "vendor_file.h"

/// The status of a --check that fails; 1 is a file with notes.
constexpr int CHECK_FAILURE = 2;

/// Words `found`, a finding about the vendor file `file`, as a note on `out`: "FILE:LINE: ",
/// what was found and what to write instead, and "; line skipped" when the line is skipped.
void word_note(output_end& out, std::string_view file, const finding& found);

/// Where the notes about the vendor file go: with the day, to standard error, each as it is
/// made; with --check, to standard output, as its result.
enum class notes_to : std::uint8_t { standard_error, standard_output };

/// What loading and marking the vendor file left beside the table.
struct taken_vendors {
    loaded_file loaded;
    bool noted = false;  ///< a line was noted
};

/// Loads and marks the vendors of the held file `name`, with a note where `notes` says for each
/// line not taken as written, then a line on `err` if a read failed.
[[nodiscard]] taken_vendors take_vendors(const held_file& file, std::string_view name,
                                         notes_to notes, output_end& out, output_end& err);

/// Says on `err` that the vendor file `name` could not be opened, and `error` why.
void say_not_opened(output_end& err, const char* name, int error);

/// Reads the vendor file `name` into `file` as the day would, and plays no day: prints its notes
/// and a count of its vendors on `out`. Returns 0 with no note, 1 with notes, else CHECK_FAILURE.
[[nodiscard]] int check_vendor_file(output_end& out, output_end& err, held_file& file,
                                    const char* name);

#endif
