// The day itself: the opening listing, the buying dialogue, the report, and the close.
#ifndef MARKETDAY_VENDORINFO_H
#define MARKETDAY_VENDORINFO_H

#include <array>

#include "console_input.h"
#include "vendor_file.h"

constexpr int FILE_NAME_LIMIT = 4096;

/// What one run holds from start-up to shutdown; the phases read and write through `io`, and
/// say what went wrong on `err`.
struct market_day {
    console& io;
    output_end& err;
    bool coloured = true;  ///< red lines carry colour sequences; false when NO_COLOR asks for none
    const char* given_name = nullptr;  ///< the vendor file named on the command line; null: ask
    std::array<char, FILE_NAME_LIMIT + 1> file_name{};  ///< the vendor file's name as typed
    held_file file{};
    loaded_file loaded{};  ///< what loading found beside the table: each record's line, a failure
    bool carriage_returns_told = false;  ///< an answer ended in a CR, and the day said so
};

/// A run's exit status so far, and the status that a failure found at its close raises it to.
struct run_status {
    int status = 0;
    int on_failure = 1;
};

/// Loads and marks the vendors of the held file, with a note on `err` for each line not taken
/// as written, and prints the count line and the opening listing; false, with nothing
/// printed, when a signal came first.
[[nodiscard]] bool list_offer(market_day& day);

/// Runs the whole day, each phase in its turn, on the vendor file given_name or else on one
/// asked for; its status is 1 when the vendor file was not opened, else 0.
[[nodiscard]] run_status run_market(market_day& day);

/// Ends the run: releases the vendor file, closes standard output, gives back the input not
/// used, and says on `err` what failed. Returns the exit status, raised to on_failure by a failure.
[[nodiscard]] int close_market(market_day& day, run_status run);

#endif
