// Compiled, not run, by the format_check tests: PROBE selects one row of this table, a call of
// print. Row 0 is right and must compile; each other row gives a format whose fields do not
// match its arguments, and must stop the compilation at the format check. The build makes a
// test of each row it finds here.
#include <cstddef>
#include <cstdint>

#include "console_input.h"

void probe(output_end& out)
{
#if PROBE == 0  // right
    print(out, "%d and %s\n", 42, "text");
#elif PROBE == 1  // the kinds swapped
    print(out, "%d and %s\n", "text", 42);
#elif PROBE == 2  // a number for a text
    print(out, "%s\n", std::int32_t{42});
#elif PROBE == 3  // a size for a 32-bit number
    print(out, "%d\n", std::size_t{42});
#elif PROBE == 4  // a character for a number
    print(out, "%d\n", 'x');
#elif PROBE == 5  // too few arguments
    print(out, "%s %s\n", "one");
#elif PROBE == 6  // too many
    print(out, "%s\n", "one", "two");
#elif PROBE == 7  // a field print does not know
    print(out, "%x\n", 42);
#elif PROBE == 8  // a lone % at the end
    print(out, "100%");
#else
#error "format_probe.cpp has no such row"
#endif
}
