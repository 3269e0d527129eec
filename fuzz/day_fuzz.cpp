// A whole day: the bytes before the first NUL are the vendor file, the rest is what the
// shopper types after the file's name. The day runs as main runs it, from in-memory files, and
// must come out right whatever was typed: every sale adds its total, every refusal changes
// nothing, and every amount owed is the vendor's price times what was bought.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vendorInfo.h"
#include "vendor_table.h"

namespace {

// Makes the in-memory file `fd` hold exactly `bytes`, to be read from its start.
int refill(int fd, std::string_view bytes)
{
    if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()) ||
        ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

std::string printed;

ssize_t keep_output(int /*fd*/, const void* from, std::size_t size)
{
    printed.append(static_cast<const char*>(from), size);
    return static_cast<ssize_t>(size);
}

ssize_t discard(int /*fd*/, const void* /*from*/, std::size_t size)
{
    return static_cast<ssize_t>(size);
}

// The table as the day found it, loaded apart from the day through the same loader.
struct opening {
    std::array<vendor_info, MAX_VENDORS> table{};
    int count = 0;
};

opening load_opening(int vendor_fd)
{
    opening before;
    std::array<char, LINE_READ_SIZE> buffer{};
    before.count = load_vendors({vendor_fd, ::read}, buffer, before.table).count;
    mark_duplicates(std::span(before.table).first(static_cast<std::size_t>(before.count)));
    lseek(vendor_fd, 0, SEEK_SET);
    return before;
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

// Adds up, per vendor, the totals of the "You owe NAME a total of T baht." lines printed, and
// checks that each T is the vendor's price times a quantity of at least 1.
std::array<std::int64_t, MAX_VENDORS> owed_totals(const opening& before)
{
    std::array<std::int64_t, MAX_VENDORS> owed{};
    constexpr std::string_view sale = "You owe ";
    for (std::size_t at = printed.find(sale); at != std::string::npos;
         at = printed.find(sale, at + 1)) {
        const std::size_t name_at = at + sale.size();
        const std::size_t name_end = printed.find(" a total of ", name_at);
        require(name_end != std::string::npos);
        const std::string_view name(printed.data() + name_at, name_end - name_at);
        const auto* const vendor = std::find_if(
            before.table.begin(), before.table.begin() + before.count,
            [&](const vendor_info& v) { return v.duplicate == 0 && field_text(v.name) == name; });
        require(vendor != before.table.begin() + before.count);
        const std::int64_t total = std::strtoll(printed.c_str() + name_end + 12, nullptr, 10);
        const std::int64_t price = vendor->price;
        require(price == 0 ? total == 0 : total % price == 0 && total / price >= 1);
        owed[static_cast<std::size_t>(vendor - before.table.begin())] += total;
    }
    return owed;
}

void check_day(const opening& before, int count)
{
    require(count == before.count);
    const std::array<std::int64_t, MAX_VENDORS> owed = owed_totals(before);
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const vendor_info& was = before.table[i];
        const vendor_info& is = vendors[i];
        const std::int64_t sold = std::int64_t{was.inventory} - is.inventory;
        if (was.duplicate != 0)
            require(sold == 0 && is.income == 0);
        require(is.income == was.price * sold);
        require(is.income == owed[i]);
        require(sold == 0 || (sold > 0 && is.inventory >= 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static console io;
    static output_end err;
    // One in-memory file for the vendors and one for what is typed serve every run.
    static const int vendor_fd = memfd_create("vendors", 0);
    static const int typed_fd = memfd_create("typed", 0);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(bytes.find('\0'), bytes.size());
    const std::string_view vendor_bytes = bytes.substr(0, split);
    refill(vendor_fd, vendor_bytes);
    std::string typed = "/proc/self/fd/" + std::to_string(vendor_fd) + "\n";
    typed.append(bytes.substr(std::min(split + 1, bytes.size())));

    const opening before = load_opening(vendor_fd);
    printed.clear();
    // The day ends by closing its output, which is written to `printed` alone.
    start_console(io, refill(typed_fd, typed), open("/dev/null", O_WRONLY | O_CLOEXEC), ::read,
                  keep_output);
    start_output(err, -1, discard);
    market_day day{.io = io, .err = err};
    // The file exists, so the day must run to its report and succeed.
    require(close_market(day, run_market(day)) == 0);
    check_day(before, day.loaded.count);
    return 0;
}
