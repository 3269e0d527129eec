// Runs marketday's day with standard input read in small pieces: a piece size as argument
// (or "growing" for pieces of 1, 2, 3, ... bytes), so that the lines of every case cross the
// boundaries of the reads in every way. Output and status must be those of the whole input.
// With "moved", the answers are read whole from another descriptor and descriptor 0 is left
// free, so that the vendor file opens as 0, as it does for a program started with standard
// input closed: the day must treat it as any other descriptor, and close it by its end.
#include <fcntl.h>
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
    const std::string_view how = argv[1];
    growing = how == "growing";
    const bool moved = how == "moved";
    piece = growing ? 1 : moved ? SIZE_MAX : std::strtoul(argv[1], nullptr, 10);
    if (piece == 0)
        return 2;
    const int in = moved ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1) : STDIN_FILENO;
    if (in < 0 || (moved && close(STDIN_FILENO) != 0))
        return 2;
    static console io;
    static output_end err;
    start_console(io, in, STDOUT_FILENO, read_in_pieces, ::write);
    start_output(err, STDERR_FILENO, ::write);
    market_day day{.io = io, .err = err};
    const int status = close_market(day, run_market(day));
    if (moved && fcntl(STDIN_FILENO, F_GETFD) != -1) {
        constexpr std::string_view left_open = "chunked_day: descriptor 0 is left open\n";
        (void)::write(STDERR_FILENO, left_open.data(), left_open.size());
        return 3;
    }
    return status;
}
