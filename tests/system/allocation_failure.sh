#!/usr/bin/env bash
# The line buffer is given the vendor file's length. When that much memory cannot be had (here
# a sparse 1 GiB file under a 256 MiB address-space limit), the day must still load, through a
# buffer of one read, and print exactly what it prints when the allocation succeeds.
set -u
. "$(dirname "$0")/../program.sh"
needs ulimit
limit_kib=262144
cd "$work" || exit 1

# A build that cannot start under the limit at all (a sanitizer reserves terabytes of address
# space) cannot show the fallback: skip.
if ! (ulimit -v "$limit_kib" && "$marketday" --version > /dev/null 2>&1); then
    echo "skipped: marketday does not start under ulimit -v $limit_kib"
    exit 77
fi

for i in $(seq 0 19); do printf 'vendor%02d item%02d 5 %d\n' "$i" "$i" $((10 + i)); done > big.txt
truncate -s 1G big.txt
printf 'big.txt\nitem03\n2\ndone\n' > day.txt

"$marketday" < day.txt > unlimited 2>&1
(ulimit -v "$limit_kib" && "$marketday" < day.txt > limited 2>&1)
expect status 0 $?
expect_file "stdout and stderr, expected as without the limit" unlimited limited
for shown in '^>>> Read 20 vendors' 'You owe vendor03 a total of 26 baht\.$'; do
    grep -q "$shown" limited || expect "a line of the output" "$shown" "none"
done
verdict "the day on a 1 GiB vendor file, under ulimit -v $limit_kib" day.txt
finish
