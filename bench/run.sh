#!/usr/bin/env bash
# Measures marketday's whole-process cost on a long scripted day, with the 20 vendors alone,
# after a first line of 16 MiB and at the head of a 512 MiB vendor file, in three builds side
# by side: the static release build, the build Debian ships (linked dynamically, with
# dpkg-buildflags' flags and all of their hardening, configured as debian/rules and debhelper
# configure it), and that build with link-time optimisation as well (optimize=+lto, Ubuntu's
# default). Beside each runs bench/plain_day.c, the same day as a plain C program writes it with
# stdio, built the same way: the reference the day's cost is held to. For each: instructions
# counted by callgrind (repeatable whatever else the machine does), system calls counted by
# strace with the day fed through a pipe, peak resident memory (the least of five runs),
# start-up (an empty day), instructions per turn, the shared libraries it needs. Every run has
# the same small environment: a C library's start-up costs more with a larger one, and a
# shell's own variables would move the figures. Exits 1 if a target is missed. The targets
# guard against a real regression, with room to spare: a day that makes more system calls than
# its blocks need or costs more than two fifths of the plain C program's, a vendor file whose
# size costs anything past its 20 vendors, a long line that costs more than an instruction a
# byte, a start-up that costs a good deal more, or link-time optimisation that brings in a
# library. They are no figure for the code to be written to.
# Needs valgrind, strace, /usr/bin/time, gcc and dpkg-buildflags (Debian: valgrind, strace,
# time, gcc, dpkg-dev).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

TURNS=${TURNS:-20000}
HUGE_MIB=${HUGE_MIB:-512}
LONG_MIB=${LONG_MIB:-16}
CC=${CC:-gcc}
cmake --workflow --preset release > /dev/null
builds=(static debian lto)
declare -A program=([static]=$PWD/build/release/marketday
                    [debian]=$PWD/build/bench-debian/marketday
                    [lto]=$PWD/build/bench-lto/marketday)
declare -A maintainer_options=([debian]=hardening=+all [lto]="hardening=+all optimize=+lto")
# debhelper's cmake build passes CPPFLAGS with CXXFLAGS (CMake reads no CPPFLAGS) and sets the
# build type None, so the flags alone decide the code. They are asked for in an environment of
# their own, as a build machine's, which no DEB_*FLAGS variable of the caller's changes, and
# given as -D options: CMake reads the environment's only when it first configures a folder.
flags() {  # build, flag variable
    env -i PATH=/usr/bin:/bin DEB_BUILD_MAINT_OPTIONS="${maintainer_options[$1]}" \
        dpkg-buildflags --get "$2"
}
for b in debian lto; do
    cmake -S . -B "build/bench-$b" -DCMAKE_BUILD_TYPE=None -DMARKETDAY_STATIC=OFF \
        -DMARKETDAY_TESTS=OFF -DCMAKE_CXX_FLAGS="$(flags $b CXXFLAGS) $(flags $b CPPFLAGS)" \
        -DCMAKE_EXE_LINKER_FLAGS="$(flags $b LDFLAGS)" > /dev/null
    cmake --build "build/bench-$b" > /dev/null
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The plain C program, built as each build is: the release build's -O3, linked statically, or
# Debian's C flags.
declare -A plain=([static]=$work/plain-static [debian]=$work/plain-debian [lto]=$work/plain-lto)
"$CC" -O3 -static -o "${plain[static]}" bench/plain_day.c
for b in debian lto; do
    # shellcheck disable=SC2046 # each flag a word of its own
    "$CC" $(flags $b CFLAGS) $(flags $b CPPFLAGS) $(flags $b LDFLAGS) -o "${plain[$b]}" \
        bench/plain_day.c
done
cd "$work"

(mkdir longer && cd longer && TURNS=$((TURNS * 2)) && . "$root/bench/long_day.sh")
mv longer/day.txt longer_day.txt
. "$root/bench/long_day.sh"
sed 's/^small.txt$/huge.txt/' day.txt > huge_day.txt
printf 'small.txt\ndone\n' > empty_day.txt
printf 'long.txt\ndone\n' > long_day.txt
cp small.txt huge.txt
head -c $((HUGE_MIB * 1024 * 1024 - $(wc -c < small.txt))) < <(yes 'filler0 filler 1 1') >> huge.txt
# A first line of LONG_MIB MiB and its newline, then the 20 vendors.
long_bytes=$((LONG_MIB * 1024 * 1024))
{ head -c "$long_bytes" < <(yes x | tr -d '\n'); echo; cat small.txt; } > long.txt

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
# Of the last syscalls run: the calls that are neither a read, its wait nor a write, and the
# waits less the reads, each "others waits-reads". Neither may grow with the turns.
calls_beside_blocks() {
    awk '$4 ~ /^[0-9]+$/ && $NF != "total" {
            if ($NF == "read") reads = $4; else if ($NF == "poll") waits = $4
            else if ($NF != "write") others += $4 }
        END { print others, waits - reads }' strace.log
}
# Resident memory varies by a page table or two from run to run; the least of five runs is the
# steady figure, and a touched buffer would show in every run.
peak_kib() {  # program, day
    for _ in 1 2 3 4 5; do
        fixed /usr/bin/time -f %M "$1" < "$2" 2>&1 > /dev/null | tail -n 1
    done | sort -n | head -n 1
}
# The shared libraries a program needs, in one line.
needed() {  # program
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' '
}

declare -A empty day huge long plain_day day_syscalls day_kib huge_kib libraries
declare -A longer_syscalls longer_beside day_beside
for b in "${builds[@]}"; do
    # The reference holds only if it plays the same day.
    "${plain[$b]}" < day.txt > plain.out
    "${program[$b]}" < day.txt > day.out
    cmp -s plain.out day.out || { echo "bench/plain_day.c plays another day ($b)" >&2; exit 1; }
    plain_day[$b]=$(instructions "${plain[$b]}" day.txt)
    empty[$b]=$(instructions "${program[$b]}" empty_day.txt)
    day[$b]=$(instructions "${program[$b]}" day.txt)
    huge[$b]=$(instructions "${program[$b]}" huge_day.txt)
    long[$b]=$(instructions "${program[$b]}" long_day.txt)
    longer_syscalls[$b]=$(syscalls "${program[$b]}" longer_day.txt)
    longer_beside[$b]=$(calls_beside_blocks)
    day_syscalls[$b]=$(syscalls "${program[$b]}" day.txt)
    day_beside[$b]=$(calls_beside_blocks)
    day_kib[$b]=$(peak_kib "${program[$b]}" day.txt)
    huge_kib[$b]=$(peak_kib "${program[$b]}" huge_day.txt)
    libraries[$b]=$(needed "${program[$b]}")
done

# The dynamic builds' loader opens and maps the C library (the one they need): more system
# calls, more resident pages, more instructions before main.
declare -A syscall_limit=([static]=67 [debian]=85 [lto]=85)
declare -A kib_limit=([static]=2048 [debian]=4096 [lto]=4096)
declare -A empty_limit=([static]=200000 [debian]=320000 [lto]=320000)
# Link-time optimisation moves code, and may move no cost into start-up.
lto_start_limit=$((empty[debian] * 110 / 100))
((empty_limit[lto] < lto_start_limit)) || empty_limit[lto]=$lto_start_limit
failed=0
cell() {  # variable, measured, limit: sets the variable to the figure, its target and verdict
    local verdict=ok
    [ "$2" -le "$3" ] || { verdict=MISSED; failed=1; }
    printf -v "$1" '%10s <= %-10s %-6s' "$2" "$3" "$verdict"
}
row() {  # label, unit, then measured and limit for each build
    local label=$1 unit=$2 line=""
    shift 2
    while [ $# -gt 0 ]; do
        cell c "$1" "$2"
        line+=" $c"
        shift 2
    done
    printf '%-44s %-12s%s\n' "$label" "$unit" "$line"
}
figure() {  # label, then the figure for each build, each under its build's measured column
    printf '%-57s' "$1"
    shift
    printf ' %10s %-20s' "$1" "" "$2" "" "$3" ""
    echo
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
echo "marketday $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?'): the static" \
    "release build, the build Debian ships, and that build with link-time optimisation"
printf '%-57s %-29s %-29s %s\n' "" "static, -O3" "Debian's flags, dynamic" "Debian's flags and LTO"
s=static d=debian l=lto
row "$TURNS-turn day through a pipe" "system calls" \
    "${day_syscalls[$s]}" "${syscall_limit[$s]}" "${day_syscalls[$d]}" "${syscall_limit[$d]}" \
    "${day_syscalls[$l]}" "${syscall_limit[$l]}"
# A day twice as long adds only the reads of its blocks, a wait for each, and their writes.
flat() {  # build: 0 when the calls beside the blocks, and the waits less the reads, are the same
    [ "${longer_beside[$1]}" = "${day_beside[$1]}" ] && echo 0 || echo 1
}
row "$((TURNS * 2))-turn day: all else as at $TURNS" "0: flat" \
    "$(flat $s)" 0 "$(flat $d)" 0 "$(flat $l)" 0
figure "system calls of the $((TURNS * 2))-turn day" "${longer_syscalls[$s]}" \
    "${longer_syscalls[$d]}" "${longer_syscalls[$l]}"
row "$TURNS-turn day, ${HUGE_MIB} MiB file" instructions \
    "${huge[$s]}" $((day[$s] * 105 / 100)) "${huge[$d]}" $((day[$d] * 105 / 100)) \
    "${huge[$l]}" $((day[$l] * 105 / 100))
row "peak memory, $TURNS-turn day, ${HUGE_MIB} MiB file" KiB \
    "${huge_kib[$s]}" $((day_kib[$s] * 105 / 100)) "${huge_kib[$d]}" $((day_kib[$d] * 105 / 100)) \
    "${huge_kib[$l]}" $((day_kib[$l] * 105 / 100))
# An instruction a byte: memchr alone costs a quarter of one.
row "empty day, a first line of ${LONG_MIB} MiB" instructions \
    "${long[$s]}" $((empty[$s] + long_bytes)) "${long[$d]}" $((empty[$d] + long_bytes)) \
    "${long[$l]}" $((empty[$l] + long_bytes))
row "$TURNS-turn day, 20-line file" instructions \
    "${day[$s]}" $((plain_day[$s] * 2 / 5)) "${day[$d]}" $((plain_day[$d] * 2 / 5)) \
    "${day[$l]}" $((plain_day[$l] * 2 / 5))
row "peak memory, $TURNS-turn day, 20-line file" KiB \
    "${day_kib[$s]}" "${kib_limit[$s]}" "${day_kib[$d]}" "${kib_limit[$d]}" \
    "${day_kib[$l]}" "${kib_limit[$l]}"
row "start-up and an empty day, 20 vendors" instructions \
    "${empty[$s]}" "${empty_limit[$s]}" "${empty[$d]}" "${empty_limit[$d]}" \
    "${empty[$l]}" "${empty_limit[$l]}"
figure "the same day, the plain C program (instructions)" \
    "${plain_day[$s]}" "${plain_day[$d]}" "${plain_day[$l]}"
figure "the day against the plain C program's" "$(ratio "${day[$s]}" "${plain_day[$s]}")" \
    "$(ratio "${day[$d]}" "${plain_day[$d]}")" "$(ratio "${day[$l]}" "${plain_day[$l]}")"
figure "instructions per turn, all in" $((day[$s] / TURNS)) $((day[$d] / TURNS)) \
    $((day[$l] / TURNS))
figure "instructions per turn, less start-up" $(((day[$s] - empty[$s]) / TURNS)) \
    $(((day[$d] - empty[$d]) / TURNS)) $(((day[$l] - empty[$l]) / TURNS))
per_byte() { ratio $((long[$1] - empty[$1])) "$long_bytes"; }
figure "instructions a byte of the long line" "$(per_byte $s)" "$(per_byte $d)" "$(per_byte $l)"
echo "shared libraries: Debian's flags: ${libraries[$d]:-none}; with LTO: ${libraries[$l]:-none}"
[ "${libraries[$l]}" = "${libraries[$d]}" ] ||
    { echo "MISSED: link-time optimisation changes the shared libraries needed"; failed=1; }
exit "$failed"
