#!/usr/bin/env bash
# Vendor files whose counts pass 32 bits, played by each marketday named (amd64 and i386 in
# CI): 2^31 - 1 blank lines before four more, whose notes must name lines 2147483648 to
# 2147483650 as they are; and one line of 2^32 + 10 bytes, whose note must give that length.
# The first file takes 2 GiB in ${TMPDIR:-/tmp}, the second is sparse; a 32-bit program reads
# them through a buffer of one line, since they are too large to hold. That takes minutes,
# not seconds: a CI stage of its own, not a ctest. Skipped (status 77) when less than 3 GiB
# are free.
set -u
. "$(dirname "$0")/program.sh"
if [ "$(df --output=avail -k "$work" | tail -n 1)" -lt $((3 * 1024 * 1024)) ]; then
    echo "skipped: less than 3 GiB free in $work"
    exit 77
fi
blank=$((2 ** 31 - 1)) long=$((2 ** 32 + 10))
{
    yes '' | head -n "$blank"
    printf 'a bad line\nb rice 1 2\nc rice 3 4\nd tea 5 6\n'
} > "$work/many.txt"
truncate -s "$long" "$work/long.txt"
printf '\nd tea 5 6\n' >> "$work/long.txt"

# day TITLE FILE EXPECTED-STDERR: the day of FILE, with DONE typed, must say EXPECTED-STDERR
# and list the one vendor that the file's last line holds.
day() {
    printf '%s\ndone\n' "$2" > "$work/typed"
    (cd "$work" && "$marketday" < typed > stdout 2> stderr)
    expect status 0 $?
    expect stderr "$3" "$(cat "$work/stderr")"
    grep -q '^d sells tea for 6 each' "$work/stdout" ||
        expect "the listing" "d sells tea for 6 each" "$(grep '>>> Read' "$work/stdout")"
    verdict "$name: $1" "$work/typed" && echo "$name: $1: as expected"
}

for program in "$@"; do
    marketday=$(runnable "$program")
    name=$(basename "$(dirname "$program")")/$(basename "$program")
    day "$blank blank lines, then four" many.txt \
        "many.txt:2147483648: the line has 3 of 4 fields; write a name, item, stock and price; line skipped
many.txt:2147483649: the item 'rice' is also sold on line 2147483650; set aside: delete one line
many.txt:2147483650: the item 'rice' is also sold on line 2147483649; set aside: delete one line"
    day "a line of $long bytes" long.txt \
        "long.txt:1: the line is $long bytes; shorten it to 49 bytes; line skipped"
done
finish
