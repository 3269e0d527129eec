#!/usr/bin/env bash
# Measures marketday's whole-process cost on a long scripted day, with the 20 vendors alone and
# at the head of a 512 MiB vendor file, in two builds side by side: the static release build
# and the build Debian ships (linked dynamically, with dpkg-buildflags' flags and all of their
# hardening, configured as debian/rules and debhelper configure it). For each: instructions
# counted by callgrind (repeatable whatever else the machine does), system calls counted by
# strace with the day fed through a pipe, peak resident memory (the least of five runs),
# start-up (an empty day), instructions per turn. Every run has the same small environment: a
# C library's start-up costs more with a larger one, and a shell's own variables would move the
# figures. Exits 1 if a target is missed. The targets guard against a real regression, with
# room to spare: a day that makes more system calls than its blocks need, a vendor file whose
# size costs anything past its 20 vendors, a day or a start-up that costs a good deal more.
# They are no figure for the code to be written to.
# Needs valgrind, strace, /usr/bin/time and dpkg-buildflags (Debian: valgrind, strace, time,
# dpkg-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

TURNS=${TURNS:-20000}
HUGE_MIB=${HUGE_MIB:-512}
cmake --workflow --preset release > /dev/null
# debhelper's cmake build passes CPPFLAGS with CXXFLAGS (CMake reads no CPPFLAGS) and sets the
# build type None, so the flags alone decide the code. They are asked for in an environment of
# their own, as a build machine's, which no DEB_*FLAGS variable of the caller's changes, and
# given as -D options: CMake reads the environment's only when it first configures a folder.
flags() {
    env -i PATH=/usr/bin:/bin DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"
}
cmake -S . -B build/bench-debian -DCMAKE_BUILD_TYPE=None -DMARKETDAY_STATIC=OFF \
    -DMARKETDAY_TESTS=OFF -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" > /dev/null
cmake --build build/bench-debian > /dev/null
builds=(static debian)
declare -A program=([static]=$PWD/build/release/marketday
                    [debian]=$PWD/build/bench-debian/marketday)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

. "$root/bench/long_day.sh"
sed 's/^small.txt$/huge.txt/' day.txt > huge_day.txt
printf 'small.txt\ndone\n' > empty_day.txt
cp small.txt huge.txt
head -c $((HUGE_MIB * 1024 * 1024 - $(wc -c < small.txt))) < <(yes 'filler0 filler 1 1') >> huge.txt

# Runs the rest of the line in the small environment every figure is taken in, with the
# address space laid out alike in each run where the system lets setarch do that: the pages the
# kernel maps around a fault in the shared C library depend on where it is mapped, which moves
# the dynamic build's peak memory by a hundred KiB or more from run to run.
same_layout=(setarch "$(uname -m)" -R)
"${same_layout[@]}" true 2> /dev/null || same_layout=()
fixed() { env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "${same_layout[@]}" "$@"; }
# The program's notes on standard error (the huge file goes on past its 20th vendor) are
# written, as in any day, and dropped.
instructions() {  # program, day
    fixed valgrind --tool=callgrind --callgrind-out-file=/dev/null --log-file=callgrind.log \
        "$1" < "$2" > /dev/null 2> /dev/null
    grep -o 'Collected : [0-9]*' callgrind.log | grep -o '[0-9]*$'
}
# System calls of the whole process, the day arriving through a pipe as from a producer.
syscalls() {  # program, day
    cat "$2" | fixed strace -f -c -o strace.log "$1" > /dev/null 2> /dev/null
    awk '$NF == "total" { print $4 }' strace.log
}
# Resident memory varies by a page table or two from run to run; the least of five runs is the
# steady figure, and a touched buffer would show in every run.
peak_kib() {  # program, day
    for _ in 1 2 3 4 5; do
        fixed /usr/bin/time -f %M "$1" < "$2" 2>&1 > /dev/null | tail -n 1
    done | sort -n | head -n 1
}

declare -A empty day huge day_syscalls day_kib huge_kib
for b in "${builds[@]}"; do
    empty[$b]=$(instructions "${program[$b]}" empty_day.txt)
    day[$b]=$(instructions "${program[$b]}" day.txt)
    huge[$b]=$(instructions "${program[$b]}" huge_day.txt)
    day_syscalls[$b]=$(syscalls "${program[$b]}" day.txt)
    day_kib[$b]=$(peak_kib "${program[$b]}" day.txt)
    huge_kib[$b]=$(peak_kib "${program[$b]}" huge_day.txt)
done

# The dynamic build's loader opens and maps the C library (the one it needs): more system calls,
# more resident pages, more instructions before main.
declare -A syscall_limit=([static]=61 [debian]=79)
declare -A kib_limit=([static]=2048 [debian]=4096)
declare -A empty_limit=([static]=200000 [debian]=320000)
failed=0
cell() {  # variable, measured, limit: sets the variable to the figure, its target and verdict
    local verdict=ok
    [ "$2" -le "$3" ] || { verdict=MISSED; failed=1; }
    printf -v "$1" '%11s <= %-11s %s' "$2" "$3" "$verdict"
}
row() {  # label, unit, then measured and limit for each build
    local first second
    cell first "$3" "$4"
    cell second "$5" "$6"
    printf '%-42s %-12s %-34s %s\n' "$1" "$2" "$first" "$second"
}
figure() {  # label, then the figure for each build
    printf '%-55s %11s%34s\n' "$1" "$2" "$3"
}
echo "marketday $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'): the static" \
    "release build, and the build Debian ships"
printf '%-55s %-34s %s\n' "" "static, -O3" "Debian's flags, dynamic"
s=static d=debian
row "$TURNS-turn day through a pipe" "system calls" \
    "${day_syscalls[$s]}" "${syscall_limit[$s]}" "${day_syscalls[$d]}" "${syscall_limit[$d]}"
row "$TURNS-turn day, ${HUGE_MIB} MiB file" instructions \
    "${huge[$s]}" $((day[$s] * 105 / 100)) "${huge[$d]}" $((day[$d] * 105 / 100))
row "peak memory, $TURNS-turn day, ${HUGE_MIB} MiB file" KiB \
    "${huge_kib[$s]}" $((day_kib[$s] * 105 / 100)) "${huge_kib[$d]}" $((day_kib[$d] * 105 / 100))
row "$TURNS-turn day, 20-line file" instructions "${day[$s]}" 30000000 "${day[$d]}" 30000000
row "peak memory, $TURNS-turn day, 20-line file" KiB \
    "${day_kib[$s]}" "${kib_limit[$s]}" "${day_kib[$d]}" "${kib_limit[$d]}"
row "start-up and an empty day, 20 vendors" instructions \
    "${empty[$s]}" "${empty_limit[$s]}" "${empty[$d]}" "${empty_limit[$d]}"
figure "instructions per turn, all in" $((day[$s] / TURNS)) $((day[$d] / TURNS))
figure "instructions per turn, less start-up" $(((day[$s] - empty[$s]) / TURNS)) \
    $(((day[$d] - empty[$d]) / TURNS))
exit "$failed"
