#!/usr/bin/env bash
# A day whose standard output cannot be written, or whose standard input cannot be read, must
# not end as a success. For the output: status 1 and one line on stderr, whether the day ran
# to its report or the vendor file could not be opened, whether the write that failed came at
# the end or in the middle of the day (a long day fills the output buffer long before its
# report), and whether it failed only when standard output was closed. The first write that
# fails ends the day: with answers that never end (`yes`), it still ends at once.
set -u
. "$(dirname "$0")/program.sh"
cd "$work" || exit 1
printf 'a rice 5 10\n' > market.txt
expected='marketday: standard output could not be written'
long_day=$'market.txt\n'
for _ in $(seq 3000); do long_day+=$'tea\n'; done
passed=0 failed=0

# Counts the run as passed when it ended with status 1 and exactly the expected stderr.
verdict() {  # what was run, status, expected stderr
    if [ "$2" -eq 1 ] && [ "$(cat stderr)" = "$3" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $1: status $2, stderr: $(cat stderr)"
        failed=$((failed + 1))
    fi
}

for typed in $'market.txt\nrice\n2\ndone\n' $'market.txt\n' $'missing.txt\n' "$long_day"; do
    printf '%s' "$typed" | "$marketday" > /dev/full 2> stderr
    status=$?
    verdict "input $(printf '%q' "${typed:0:40}") into /dev/full" "$status" "$expected"
done

# Answers that never end, into a full disk and into a reader that left with SIGPIPE ignored
# (as under systemd): the failed write ends the day, so it ends well within the timeout.
(printf 'market.txt\n'; yes tea) | timeout 10 "$marketday" > /dev/full 2> stderr
verdict "endless answers into /dev/full" $? "$expected"
(printf 'market.txt\n'; yes tea) | (trap '' PIPE; exec timeout 10 "$marketday" 2> stderr) |
    head -c 100 > /dev/null
verdict "endless answers into a closed pipe, SIGPIPE ignored" "${PIPESTATUS[1]}" "$expected"

# A write that fails only at close (NFS, quotas), made to fail by strace at standard output's
# close, whether it reports an I/O error or an interruption: Linux has closed it either way.
if [ -n "${MARKETDAY_EMULATOR:-}" ] || ! type -P strace > /dev/null; then
    echo "skipped the failed close: needs strace (Debian package strace), and no emulator"
else
    for error in EIO EINTR; do
        printf 'market.txt\ndone\n' |
            strace -o /dev/null -P "$work/out" -e inject=close:error=$error "$marketday" \
                > "$work/out" 2> stderr
        verdict "standard output's close failing with $error" $? "$expected"
    done
fi

# Standard input that cannot be read at all (a directory: read fails with EISDIR): no name
# was read, so no file is opened; the prompt alone is shown, and the status says the input
# failed. When the output fails too, its write came first, and nothing was read.
unreadable='marketday: standard input could not be read: Is a directory'
"$marketday" < . > stdout 2> stderr
verdict "input from a directory" $? "$unreadable"
[ "$(cat stdout)" = 'Enter name of input file: ' ] ||
    { echo "FAIL: input from a directory: stdout: $(cat stdout)"; failed=$((failed + 1)); }
"$marketday" < . > /dev/full 2> stderr
verdict "input from a directory, output to /dev/full" $? "$expected"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
