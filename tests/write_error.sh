#!/usr/bin/env bash
# A day whose standard output cannot be written, or whose standard input cannot be read, must
# not end as a success. For the output: status 1 and one line on stderr with the write's
# reason, whether the day ran to its report or the vendor file could not be opened, whether
# the write that failed came at the end or in the middle of the day (a long day fills the
# output buffer long before its report), and for the help text as much as for a day. The first write that fails ends the
# day: with answers that never end (`yes`), it still ends at once. (A write that fails only
# when standard output is closed is made by strace: system/write_error_at_close.sh.)
set -u
. "$(dirname "$0")/program.sh"
cd "$work" || exit 1
printf 'a rice 5 10\n' > market.txt
long_day=$'market.txt\n'
for _ in $(seq 3000); do long_day+=$'tea\n'; done

# failed_write TITLE STATUS [INPUT [REASON]]: the run ended with status $wanted (1 unless
# set) and the one line on stderr, with REASON (a full disk's by default).
failed_write() {
    expect status "${wanted:-1}" "$2"
    expect stderr "marketday: standard output could not be written: ${4:-No space left on device}" \
        "$(cat stderr)"
    verdict "$1" "${3:-}"
}

for typed in $'market.txt\nrice\n2\ndone\n' $'market.txt\n' $'missing.txt\n' "$long_day"; do
    printf '%s' "$typed" > typed
    "$marketday" < typed > /dev/full 2> stderr
    failed_write "a day into /dev/full" $? typed
done
"$marketday" --help > /dev/full 2> stderr
failed_write "marketday --help into /dev/full" $?

# --check's notes or count that cannot be written are trouble (2), not "notes found" (1).
printf 'a rice 5 10\nb Tea 1 2\n' > noted.txt
for file in market.txt noted.txt; do
    "$marketday" --check "$file" > /dev/full 2> stderr
    wanted=2 failed_write "marketday --check $file into /dev/full" $?
done

# A message that cannot be written to standard error stops nothing: the day is whole on
# standard output, and its status is 1 at the end, as close_stdout makes it. A day that has
# nothing to say there ends with 0.
# The messages: a note, the note about carriage returns, a file that cannot be opened.
for typed in $'noted.txt\nrice\n1\ndone\n' $'market.txt\nrice\n1\ndone\r\n' $'nosuch.txt\n'; do
    printf '%s' "$typed" > typed
    "$marketday" < typed > alone 2> /dev/null
    "$marketday" < typed > stdout 2> /dev/full
    expect status 1 $?
    expect_file stdout alone stdout
    verdict "a message into /dev/full" typed
done
printf 'market.txt\nrice\n1\ndone\n' > typed
"$marketday" < typed > /dev/null 2> /dev/full
expect status 0 $?
verdict "nothing to say, and standard error /dev/full" typed

# Answers that never end, into a full disk and into a reader that left (the day ignores
# SIGPIPE, so its write fails): the failed write ends the day, so it ends well within the
# timeout.
(printf 'market.txt\n'; yes tea) | timeout 10 "$marketday" > /dev/full 2> stderr
failed_write "endless answers into /dev/full" $?
(printf 'market.txt\n'; yes tea) | timeout 10 "$marketday" 2> stderr | head -c 100 > /dev/null
failed_write "endless answers into a closed pipe" "${PIPESTATUS[1]}" "" "Broken pipe"

# Standard input that cannot be read at all (a directory: read fails with EISDIR): no name
# was read, so no file is opened; the prompt alone is shown, and the status says the input
# failed. When the output fails too, its write came first, and nothing was read.
"$marketday" < . > stdout 2> stderr
expect status 1 $?
expect stderr 'marketday: standard input could not be read: Is a directory' "$(cat stderr)"
expect stdout 'Enter name of input file: ' "$(cat stdout)"
verdict "input from a directory"
"$marketday" < . > /dev/full 2> stderr
failed_write "input from a directory, output to /dev/full" $?
finish
