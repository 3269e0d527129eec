#!/usr/bin/env bash
# Compares the release build of this tree with that of an earlier revision (the first
# argument, e.g. a commit before a change) on the 20,000-turn day of run.sh, fed through a
# pipe: wall time (median of RUNS runs each, the two builds alternated), system calls (strace)
# and instructions (callgrind). Prints a table; gates nothing. Needs valgrind and strace.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -eq 1 ] || { echo "usage: bench/compare.sh REVISION" >&2; exit 2; }

RUNS=${RUNS:-15}
TURNS=${TURNS:-20000}
work=$(mktemp -d)
trap 'git -C "$root" worktree remove --force "$work/before" > /dev/null 2>&1; rm -rf "$work"' EXIT
git worktree add --detach "$work/before" "$1" > /dev/null 2>&1
(cd "$work/before" && cmake --preset release -DMARKETDAY_TESTS=OFF > /dev/null &&
    cmake --build --preset release > /dev/null)
cmake --workflow --preset release > /dev/null
before=$work/before/build/release/marketday
after=$PWD/build/release/marketday
cd "$work"

. "$root/bench/long_day.sh"

"$before" < day.txt > before.out
"$after" < day.txt > after.out
cmp -s before.out after.out || { echo "the two builds print different days" >&2; exit 1; }

# Microseconds of one day through a pipe.
wall_us() {
    local start end
    start=$(date +%s%N)
    cat day.txt | "$1" > /dev/null
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for ((i = 0; i < RUNS; i++)); do
    wall_us "$before" >> before.times
    wall_us "$after" >> after.times
done
syscalls() {
    cat day.txt | strace -f -c -o strace.log "$1" > /dev/null
    awk '$NF == "total" { print $4 }' strace.log
}
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=callgrind.log \
        "$1" < day.txt > /dev/null
    grep -o 'Collected : [0-9]*' callgrind.log | grep -o '[0-9]*$'
}

b_wall=$(median < before.times) a_wall=$(median < after.times)
printf '%-34s %14s %14s\n' "$TURNS-turn day through a pipe" "$1" "this tree"
printf '%-34s %14s %14s\n' "wall time, median of $RUNS (us)" "$b_wall" "$a_wall"
printf '%-34s %14s %14s\n' "system calls" "$(syscalls "$before")" "$(syscalls "$after")"
printf '%-34s %14s %14s\n' "instructions" "$(instructions "$before")" "$(instructions "$after")"
awk -v b="$b_wall" -v a="$a_wall" 'BEGIN { printf "wall time: %.1f times shorter\n", b / a }'
