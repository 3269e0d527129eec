#!/usr/bin/env bash
# Fails every system call that each marketday named as an argument makes after main starts, in
# turn, at each of its calls, with strace -e inject (and the poll that a read or write made to
# answer EAGAIN then waits in), on a scripted day whose answers, output and vendor file each
# take several reads or writes. Each faulted run must end by itself within seconds, with no signal:
# - with status 0 and exactly the plain day's stdout and stderr: the fault was absorbed;
# - or with status 1 and its report (a "marketday: " line) on stderr.
# A write to standard error that fails has nowhere to be reported: standard output must then
# be the plain day's, with status 1; one that is made again (interrupted, or would block and
# is waited for) loses nothing, and ends as the plain day. The runs go side by side; the count
# of faulted runs and of those that held follows. Exits 1 if any did not hold.
#
# main's first calls set the dispositions of SIGPIPE and SIGXFSZ (rt_sigaction), which the C
# library's start-up before main never sets in a static build: the first rt_sigaction marks
# where main starts, and the calls before it are left alone. Then the day catches SIGINT,
# SIGTERM and SIGHUP (pipe2 for its self-pipe, an rt_sigaction each), and waits in poll before
# each read of its answers. A disposition that cannot be set, or a self-pipe that cannot be
# made (then no handler is set), changes nothing in a day that no signal meets: it ends as
# the plain day. strace cannot reach into a program under qemu-user, so this runs on the
# machine's own architectures (amd64, and i386 natively).
# Needs strace (Debian: strace), allowed to trace.
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: $0 MARKETDAY..." >&2; exit 2; }
. "$(dirname "$0")/../program.sh"
needs strace

# The vendor file: 20 vendors among blank lines, 10 KiB (three reads of a 4 KiB block), one line
# with tabs for a note on stderr, and lines after the 20th vendor that are not read.
{
    for i in $(seq 0 19); do
        printf 'vendor%02d item%02d 1000 %d\n' "$i" "$i" $((10 + i))
        [ "$i" -eq 0 ] && printf 'vendor_x\titem\t5\n'
        for _ in $(seq 12); do printf '%40s\n' ''; done
    done
    echo 'late tail 1 2'
} > "$work/market.txt"
# The answers: 130 KiB (three reads of 64 KiB), mostly long requests nobody sells, so that the
# output takes several writes; some sales; and input after "done" that the day gives back.
long_request=nothing_sold_here_but_a_long_request_to_make_the_answers_take_several_reads_and_
{
    echo market.txt
    for turn in $(seq 1500); do
        if [ $((turn % 10)) -eq 0 ]; then
            printf 'item%02d\n2\n' $((turn % 20))
        else
            echo "${long_request}writes"
        fi
    done
    printf 'done\nafter the day\n'
} > "$work/day.txt"

# The errors a call can really give, by the call and the descriptor it was made on.
errors_for() {  # NAME FD
    case $1:$2 in
        read:0) echo EIO EINTR EAGAIN ECONNRESET ;;
        read:*) echo EIO EINTR ;;
        write:*) echo EIO EINTR EAGAIN ENOSPC EPIPE ;;
        openat:*) echo EACCES EMFILE ENFILE ENOENT EINTR ;;
        newfstatat:* | fstat:* | fstat64:* | statx:*) echo EIO EOVERFLOW ;;
        lseek:* | _llseek:*) echo EIO EINVAL ESPIPE ;;
        close:*) echo EIO EINTR ;;
        ioctl:*) echo EIO EINTR ;;
        poll:*) echo EINTR EINVAL ENOMEM ;;
        pipe2:*) echo EMFILE ENFILE ;;
        rt_sigaction:*) echo EINVAL EFAULT ;;
        brk:* | mmap:* | mmap2:* | munmap:* | mremap:*) echo ENOMEM ;;
        *) return 1 ;;
    esac
}

# Prints one faulted run per line, "NAME WHEN ERROR FD [POLL_ERROR POLL_WHEN]", from the plain
# run's trace: the call NAME numbered WHEN among the calls of that name fails with ERROR; with
# a POLL_ERROR it answers EAGAIN instead, and the poll that waits for it, the POLL_WHENth,
# fails.
faulted_runs() {  # TRACE
    local line name fd when started=false
    # The calls whose first argument is a descriptor.
    local fd_calls='(read|write|ioctl|fstat|fstat64|newfstatat|statx|lseek|_llseek|fcntl|fcntl64|close)'
    declare -A seen=()
    while IFS= read -r line; do
        [[ $line =~ ^([a-z0-9_]+)\( ]] || continue
        name=${BASH_REMATCH[1]} fd=-
        [[ $line =~ ^$fd_calls\(([0-9]+)[,\)] ]] && fd=${BASH_REMATCH[2]}
        seen[$name]=$((${seen[$name]:-0} + 1)) when=${seen[$name]}
        [ "$name" = rt_sigaction ] && started=true
        $started || continue
        # The end itself: exit_group does not return to be failed.
        [ "$name" = exit_group ] && continue
        local errors
        errors=$(errors_for "$name" "$fd") ||
            { echo "no errors known for $name, a call made after main starts" >&2; return 1; }
        for error in $errors; do echo "$name $when $error $fd"; done
        if [ "$name:$fd" = read:0 ] || [[ $name:$fd =~ ^write:[12]$ ]]; then
            for error in $(errors_for poll "$fd"); do
                echo "$name $when EAGAIN $fd $error $((${seen[poll]:-0} + 1))"
            done
        fi
    done < "$1"
    $started || { echo "no rt_sigaction: where main starts is unknown" >&2; return 1; }
}

# Plays the day with the fault of run RUN ("NAME WHEN ERROR FD [POLL_ERROR]") and prints why it
# did not hold, if it did not.
check_run() {  # RUN SCRATCH
    local out=$2.stdout err=$2.stderr status name when error fd poll_error poll_when
    read -r name when error fd poll_error poll_when <<< "$1"
    local calls=$name injects=(-e "inject=$name:error=$error:when=$when")
    if [ -n "$poll_error" ]; then
        calls+=,poll
        injects+=(-e "inject=poll:error=$poll_error:when=$poll_when")
    fi
    (cd "$work" && exec timeout 10 strace -qq -o /dev/null -e "trace=$calls" "${injects[@]}" \
        "$marketday" < day.txt > "$out" 2> "$err")
    status=$?
    if [ "$name:$fd" = write:2 ]; then
        # Nowhere to report it: the dialogue stays whole, and the status tells at the end.
        expect_file stdout "$work/plain.stdout" "$out"
        if [ "$error" = EINTR ] || [ "$error:${poll_error:-EINTR}" = EAGAIN:EINTR ]; then
            expect status 0 "$status"
            expect_file stderr "$work/plain.stderr" "$err"
        else
            expect status 1 "$status"
        fi
    elif [ "$status" -eq 0 ]; then
        expect_file stdout "$work/plain.stdout" "$out"
        expect_file stderr "$work/plain.stderr" "$err"
    elif [ "$status" -eq 1 ]; then
        grep -q '^marketday: ' "$err" ||
            expect "stderr" 'a line "marketday: ..."' "$(head -n 5 "$err")"
    else
        expect status "0, or 1 with a report" "$status"
    fi
    verdict "$name call $when (on descriptor $fd) failing with $error${poll_error:+, then poll with $poll_error}"
}

for program in "$@"; do
    marketday=$(realpath "$program")
    (cd "$work" && command strace -qq -o plain.trace "$marketday" < day.txt > plain.stdout 2> plain.stderr) ||
        { echo "$marketday: the plain day failed"; exit 1; }
    grep -q '^>>> End of day details$' "$work/plain.stdout" ||
        { echo "$marketday: the plain day has no report"; exit 1; }
    faulted_runs "$work/plain.trace" > "$work/runs" || exit 1
    mapfile -t runs < "$work/runs"
    rm -rf "$work/scratch"
    failed_before=$failed
    check_all check_run "${runs[@]}"
    echo "$marketday ($(file -b "$marketday" | cut -d, -f1-2)): ${#runs[@]} faulted runs, $((${#runs[@]} - failed + failed_before)) held"
done
finish
