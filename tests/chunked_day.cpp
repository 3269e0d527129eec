// Runs marketday's day with standard input read in small pieces: a piece size as argument
// (or "growing" for pieces of 1, 2, 3, ... bytes), so that the lines of every case cross the
// boundaries of the reads in every way. Output and status must be those of the whole input.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "vendorInfo.h"

namespace {

std::size_t piece = 1;
bool growing = false;

ssize_t read_in_pieces(int fd, void* into, std::size_t size)
{
    const ssize_t got = ::read(fd, into, std::min(size, piece));
    if (growing)
        ++piece;
    return got;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    growing = std::string_view(argv[1]) == "growing";
    piece = growing ? 1 : std::strtoul(argv[1], nullptr, 10);
    if (piece == 0)
        return 2;
    static console io;
    static output_end err;
    start_console(io, STDIN_FILENO, STDOUT_FILENO, read_in_pieces, ::write);
    start_output(err, STDERR_FILENO, ::write);
    market_day day{.io = io, .err = err};
    return close_market(day, run_market(day));
}
