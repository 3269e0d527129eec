#!/usr/bin/env bash
# A vendor file past 4 GiB (sparse, its 20 vendors at its head) must play exactly as the 20
# lines alone do: a 32-bit build has to open, measure and read it with 64-bit offsets, or it
# reports the file as one that cannot be opened. Standard error notes that the file goes on.
set -u
. "$(dirname "$0")/program.sh"
cd "$work" || exit 1
for i in $(seq 0 19); do printf 'vendor%02d item%02d 5 %d\n' "$i" "$i" $((10 + i)); done > v.txt
printf 'v.txt\nitem03\n2\nitem19\n5\ndone\n' > day.txt

"$marketday" < day.txt > small 2>&1
if ! truncate -s 5G v.txt; then
    echo "skipped: this file system cannot hold a sparse 5 GiB file"
    exit 77
fi
"$marketday" < day.txt > large 2> notes
expect status 0 $?
# What follows the 20th vendor (the sparse file's zero bytes) is not read, and said so.
expect stderr "v.txt:21: the market holds at most 20 vendors; move the rest to another market's file" \
    "$(cat notes)"
expect_file "stdout, expected as the 20 lines alone give it" small large
for shown in '^>>> Read 20 vendors from file v.txt$' 'You owe vendor03 a total of 26 baht\.$' \
             'You owe vendor19 a total of 145 baht\.$'; do
    grep -q "$shown" large || expect "a line of stdout" "$shown" "none"
done
verdict "the day on a 5 GiB vendor file" day.txt
finish
