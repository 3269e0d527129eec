#!/usr/bin/env bash
# A day that cannot give back the input it did not use (its seek made to fail by strace) says
# so with the reason, after a whole day on standard output, and ends with status 1: the next
# program would start at the wrong place.
set -u
. "$(dirname "$0")/../program.sh"
needs strace
cd "$work" || exit 1
printf 'a rice 5 10\n' > market.txt
printf 'market.txt\ndone\nthe next day\n' > typed
"$marketday" < typed > alone 2> /dev/null
# i386 seeks with _llseek, the others with lseek.
strace -o /dev/null -P "$work/typed" -e 'trace=/^(_l)?lseek$' -e 'inject=/^(_l)?lseek$:error=EIO' "$marketday" \
    < typed > out 2> err
expect status 1 $?
expect_file stdout alone out
expect stderr \
    "marketday: standard input could not be left where the day stopped reading: Input/output error" \
    "$(cat err)"
verdict "the seek that gives back the rest failing with EIO" typed
finish
