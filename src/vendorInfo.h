// The day itself: the three phases of the dialogue, the check of a vendor file, and main.
#ifndef MARKETDAY_VENDORINFO_H
#define MARKETDAY_VENDORINFO_H

#include <array>
#include <cstdlib>
#include <memory>
#include <span>

#include "console_input.h"
#include "vendor_table.h"

constexpr int FILE_NAME_LIMIT = 4096;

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

/// What one run holds from start-up to shutdown; the phases read and write through `io`, and
/// say what went wrong on `err`.
struct market_day {
    console& io;
    output_end& err;
    bool coloured = true;  ///< red lines carry colour sequences; false when NO_COLOR asks for none
    const char* given_name = nullptr;  ///< the vendor file named on the command line; null: ask
    std::array<char, FILE_NAME_LIMIT + 1> file_name{};  ///< the vendor file's name as typed
    file_descriptor vendor_file{};
    std::unique_ptr<char[], buffer_releaser> allocated{};  ///< the line buffer, if it could be had
    std::array<char, LINE_READ_SIZE> one_read{};  ///< the line buffer when no other can be had
    std::span<char> line_buffer{};                ///< what the loader reads through
    int vendor_count = 0;
    loaded_file loaded{};    ///< what loading found beside the table: each record's line, a failure
    int failure_status = 1;  ///< the status of a run that fails: 2 with --check, whose 1 is notes
    bool carriage_returns_told = false;  ///< an answer ended in a CR, and the day said so
};

/// Gives the loader its line buffer: as long as the vendor file, or one_read when that much
/// memory cannot be had.
void allocate_line_buffer(market_day& day);

/// Loads and marks the vendors, with a note on `err` for each line of the file not taken as
/// written (and a line for a read that failed), and prints the count line and the opening
/// listing.
void list_offer(market_day& day);

/// Runs the whole day, each phase in its turn, on the vendor file given_name or else on one
/// asked for; returns 1 when the vendor file was not opened, else 0.
[[nodiscard]] int run_market(market_day& day);

/// Reads the vendor file `name` as the day would and plays no day: prints a note for each line
/// not taken as written, then a count of the vendors, on `io`. Returns 0 with no note, 1 with
/// notes, 2 (with a line on `err`) when the file cannot be opened or read; a failure that
/// close_market finds then ends it with 2 as well.
[[nodiscard]] int check_vendor_file(market_day& day, const char* name);

/// Ends the run: closes the vendor file, releases the line buffer, writes out and closes
/// standard output, and gives back the input not used. Returns the exit status: `status`, but
/// at least failure_status when the vendor file could not be read whole, standard input could
/// not be read or given back, the output not written (each said on `err`, the first by
/// list_offer), or a message not written to `err`. The day's report is printed all the same;
/// the status tells that it is not the whole day.
[[nodiscard]] int close_market(market_day& day, int status);

#endif
