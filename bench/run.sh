#!/usr/bin/env bash
# Measures marketday's whole-process cost on a long scripted day, with the 20 vendors alone and
# at the head of a 512 MiB vendor file: instructions counted by callgrind (repeatable whatever
# else the machine does), system calls counted by strace with the day fed through a pipe, peak
# resident memory (the least of five runs), instructions per turn. Exits 1 if a target is
# missed. The targets guard against a real regression, with room to spare: a day that makes
# more system calls than its blocks need, a vendor file whose size costs anything past its 20
# vendors, a day or a start-up that costs a good deal more. They are no figure for the code
# to be written to.
# Needs valgrind, strace and /usr/bin/time (Debian: valgrind, strace, time).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

TURNS=${TURNS:-20000}
HUGE_MIB=${HUGE_MIB:-512}
cmake --workflow --preset release > /dev/null
marketday=$PWD/build/release/marketday
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

. "$root/bench/long_day.sh"
sed 's/^small.txt$/huge.txt/' day.txt > huge_day.txt
printf 'small.txt\ndone\n' > empty_day.txt
cp small.txt huge.txt
head -c $((HUGE_MIB * 1024 * 1024 - $(wc -c < small.txt))) < <(yes 'filler0 filler 1 1') >> huge.txt

# The program's notes on standard error (the huge file goes on past its 20th vendor) are
# written, as in any day, and dropped.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=callgrind.log \
        "$marketday" < "$1" > /dev/null 2> /dev/null
    grep -o 'Collected : [0-9]*' callgrind.log | grep -o '[0-9]*$'
}
# System calls of the whole process, the day arriving through a pipe as from a producer.
syscalls() {
    cat "$1" | strace -f -c -o strace.log "$marketday" > /dev/null 2> /dev/null
    awk '$NF == "total" { print $4 }' strace.log
}
# Resident memory varies by a page table or two from run to run; the least of five runs is the
# steady figure, and a touched buffer would show in every run.
peak_kib() {
    for _ in 1 2 3 4 5; do
        /usr/bin/time -f %M "$marketday" < "$1" 2>&1 > /dev/null | tail -n 1
    done | sort -n | head -n 1
}

empty=$(instructions empty_day.txt)
day=$(instructions day.txt)
huge=$(instructions huge_day.txt)
day_syscalls=$(syscalls day.txt)
day_kib=$(peak_kib day.txt)
huge_kib=$(peak_kib huge_day.txt)

failed=0
check() {  # label, measured, limit, unit
    local verdict=ok
    [ "$2" -le "$3" ] || { verdict=MISSED; failed=1; }
    printf '%-44s %14s %-12s (target <= %s) %s\n' "$1" "$2" "$4" "$3" "$verdict"
}
echo "marketday $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'), g++ release build"
check "$TURNS-turn day through a pipe" "$day_syscalls" 61 "system calls"
check "$TURNS-turn day, ${HUGE_MIB} MiB file" "$huge" $((day * 105 / 100)) instructions
check "peak memory, $TURNS-turn day, ${HUGE_MIB} MiB file" "$huge_kib" $((day_kib * 105 / 100)) KiB
check "$TURNS-turn day, 20-line file" "$day" 30000000 instructions
check "peak memory, $TURNS-turn day, 20-line file" "$day_kib" 2048 KiB
check "start-up and an empty day, 20 vendors" "$empty" 200000 instructions
printf '%-44s %14s\n' "instructions per turn, all in" $((day / TURNS))
printf '%-44s %14s\n' "instructions per turn, less start-up" $(((day - empty) / TURNS))
exit "$failed"
