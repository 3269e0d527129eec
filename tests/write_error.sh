#!/usr/bin/env bash
# A day whose standard output cannot be written, or whose standard input cannot be read, must
# not end as a success. For the output: status 1 and its line on stderr, whether the day ran
# to its report or the vendor file could not be opened, and whether the write that failed
# came at the end or in the middle of the day (a long day fills the output buffer long
# before its report).
set -u
. "$(dirname "$0")/program.sh"
cd "$work" || exit 1
printf 'a rice 5 10\n' > market.txt
expected='marketday: standard output could not be written'
long_day=$'market.txt\n'
for _ in $(seq 3000); do long_day+=$'tea\n'; done
passed=0 failed=0
check_full() {  # typed input, expected stderr
    printf '%s' "$1" | "$marketday" > /dev/full 2> stderr
    status=$?
    if [ "$status" -ne 1 ] || [ "$(cat stderr)" != "$2" ]; then
        echo "FAIL: input $(printf '%q' "${1:0:40}"): status $status, stderr: $(cat stderr)"
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
}
check_full $'market.txt\nrice\n2\ndone\n' "$expected"
check_full $'market.txt\n' "$expected"
check_full $'missing.txt\n' "marketday: missing.txt could not be opened: No such file or directory
$expected"
check_full "$long_day" "$expected"

# Standard input that cannot be read at all (a directory: read fails with EISDIR): the file
# prompt gets the cannot-be-opened line (and its reason) for the empty name, and the status
# says the input failed. When the output fails too, both are said, the input's first.
unreadable='marketday: standard input could not be read: Is a directory'
check_unreadable() {  # stdout target, expected stdout, expected stderr
    "$marketday" < . > "$1" 2> stderr
    status=$?
    if [ "$status" -eq 1 ] && [ "$(cat stderr)" = "$3" ] && { [ "$1" = /dev/full ] || [ "$(cat "$1")" = "$2" ]; }; then
        passed=$((passed + 1))
    else
        echo "FAIL: input from a directory, output to $1: status $status, stderr: $(cat stderr)"
        failed=$((failed + 1))
    fi
}
not_opened='marketday:  could not be opened: No such file or directory'
check_unreadable stdout 'Enter name of input file:  cannot be opened.' "$not_opened
$unreadable"
check_unreadable /dev/full '' "$not_opened
$unreadable
$expected"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
