#!/usr/bin/env bash
# A vendor file with more lines than a signed 32-bit number counts before its vendors: the
# notes about the lines past 2^31 - 1 must name them as they are. The file holds 2^31 - 1
# blank lines, so it takes 2 GiB in ${TMPDIR:-/tmp} and about 20 s: a CI stage of its own, not
# a ctest. Skipped (status 77) when less than 3 GiB are free there.
set -u
. "$(dirname "$0")/program.sh"
if [ "$(df --output=avail -k "$work" | tail -n 1)" -lt $((3 * 1024 * 1024)) ]; then
    echo "skipped: less than 3 GiB free in $work"
    exit 77
fi
blank=$((2 ** 31 - 1))
{
    yes '' | head -n "$blank"
    printf 'a bad line\nb rice 1 2\nc rice 3 4\nd tea 5 6\n'
} > "$work/many.txt"
(cd "$work" && printf 'many.txt\ndone\n' | "$marketday" > stdout 2> stderr)
status=$?
expected="many.txt:2147483648: the line has 3 of the 4 fields a vendor needs; line skipped
many.txt:2147483649: the item 'rice' is also sold on line 2147483650; vendor set aside as a duplicate
many.txt:2147483650: the item 'rice' is also sold on line 2147483649; vendor set aside as a duplicate"
if [ "$status" -ne 0 ] || [ "$(cat "$work/stderr")" != "$expected" ] ||
   ! grep -qx '>>> Read 3 vendors from file many.txt' "$work/stdout"; then
    echo "FAIL: a file of $blank blank lines, then four lines: status $status"
    echo "  stderr (- expected, + actual):"
    diff <(echo "$expected") "$work/stderr" | sed 's/^/    /'
    grep '>>> Read' "$work/stdout" | sed 's/^/  stdout: /'
    exit 1
fi
echo "a file of $blank blank lines, then four lines: every note names its line"
