#ifndef MARKETDAY_VENDORINFO_H
#define MARKETDAY_VENDORINFO_H

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "console_input.h"
#include "vendor_table.h"

constexpr int FILE_NAME_LIMIT = 4096;
constexpr int ITEM_LIMIT = 100;

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

struct buffer_releaser {
    void operator()(char* buffer) const { std::free(buffer); }
};

/// What one run holds from start-up to shutdown; the phases read and write through `io`, and
/// say what went wrong on `err`.
struct market_day {
    console& io;
    output_end& err;
    std::array<char, FILE_NAME_LIMIT + 1> file_name{};
    std::unique_ptr<char[], buffer_releaser> line_buffer{};
    std::array<char, LINE_READ_SIZE> one_read{};  ///< the line buffer when no other can be had
    std::span<char> lines{};                      ///< what the loader reads through
    std::unique_ptr<std::FILE, file_closer> vendor_file{};
    int vendor_count = 0;
};

/// Asks for the vendor file, opens it and sets up the line buffer; when the file cannot be
/// opened, says so and returns false.
[[nodiscard]] bool open_market(market_day& day);

/// Gives the loader its line buffer: as long as the vendor file, or one_read when that much
/// memory cannot be had.
void allocate_line_buffer(market_day& day);

/// Loads and marks the vendors, and prints the count line and the opening listing.
void list_offer(market_day& day);

/// Runs buying turns until "DONE" or "done", the end of input, or nothing left for sale.
void run_dialogue(market_day& day);

/// Prints what each usable vendor took and has left.
void report_day(market_day& day);

/// Closes the vendor file, then releases the line buffer. Returns `status`, or 1 (with one
/// line on `err`) when the input could not be read or the output written.
[[nodiscard]] int close_market(market_day& day, int status);

/// Runs the whole day, each phase in its turn, and returns the exit status.
[[nodiscard]] int run_market(market_day& day);

#endif
