// A whole day: the bytes before the first NUL are the vendor file, the rest is what the
// shopper types after the file's name. Runs the same phases as main, in the same order.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vendorInfo.h"
#include "vendor_table.h"

namespace {

const std::string& vendor_path()
{
    static const std::string path = "/tmp/marketday_fuzz_" + std::to_string(getpid()) + ".txt";
    return path;
}

bool write_vendor_file(const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(vendor_path().c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fwrite(data, 1, size, file);
    return std::fclose(file) == 0;
}

int run_day(std::string& typed, std::FILE* sink)
{
    market_day day{.in = fmemopen(typed.data(), typed.size(), "r"), .out = sink, .err = sink};
    if (day.in == nullptr)
        return 0;
    int status = 1;
    if (open_market(day)) {
        list_offer(day);
        run_dialogue(day);
        report_day(day);
        status = 0;
    }
    status = close_market(day, status);
    std::fclose(day.in);
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    const std::uint8_t* split = std::find(data, data + size, 0);
    if (!write_vendor_file(data, static_cast<std::size_t>(split - data)))
        return 0;
    std::string typed = vendor_path() + "\n";
    if (split != data + size)
        typed.append(split + 1, data + size);
    // The file exists, so the day must run to its report and succeed.
    if (run_day(typed, sink) != 0)
        std::abort();
    return 0;
}
