// Arbitrary bytes as the vendor file, through loading, marking and the opening listing.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

#include "vendorInfo.h"
#include "vendor_table.h"

namespace {

// Every loaded record is terminated inside its fields and marked exactly when it clashes.
void check_table(int count)
{
    if (count < 0 || count > MAX_VENDORS)
        std::abort();
    const auto loaded = std::span(vendors).first(static_cast<std::size_t>(count));
    for (const vendor_info& v : loaded) {
        if (field_text(v.name).size() >= v.name.size() ||
            field_text(v.item).size() >= v.item.size())
            std::abort();
        bool clashes = false;
        for (const vendor_info& other : loaded) {
            if (&other != &v && (field_text(other.name) == field_text(v.name) ||
                                 field_text(other.item) == field_text(v.item)))
                clashes = true;
        }
        if (v.duplicate != (clashes ? 1 : 0) || v.income != 0)
            std::abort();
    }
}

ssize_t discard(int /*fd*/, const void* /*from*/, std::size_t size)
{
    return static_cast<ssize_t>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static console io;
    static output_end err;
    start_console(io, -1, -1, ::read, discard);
    start_output(err, -1, discard, output_mode::lines);
    market_day day{.io = io, .err = err};
    const int fd = memfd_create("vendors", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    day.vendor_file.reset(fd);
    allocate_line_buffer(day);
    list_offer(day);
    check_table(day.vendor_count);
    return 0;
}
