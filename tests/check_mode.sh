#!/usr/bin/env bash
# Reads the vendor file of every case in cases.txt that has a "--- check" section with
# `marketday --check FILE`, the marketday named as the first argument, in the case's folder.
# Standard output must hold what the day's standard error holds (the notes), then the check's
# line; the status must be 1 when there is a note and 0 when there is none; standard error
# must stay empty. Each is checked with standard input as it is and closed (<&-), where the
# file opens as descriptor 0, which is a file like any other.
set -u
. "$(dirname "$0")/cases_lib.sh"

# Checks the vendor file of the case in folder ${1% *}, with standard input as `${1#* }` says
# (open or closed), and says how the result differs, if it does.
check_file() {
    local case=${1% *} how=${1#* } out=$2.stdout err=$2.stderr expected=$2.expected status
    (cd "$case/run" && { [ "$how" = open ] || exec <&-; } &&
        exec timeout 10 "$marketday" --check "$(cat "$case/file_name")" > "$out" 2> "$err")
    status=$?
    cat "$case/stderr" "$case/check" > "$expected"
    expect status "$([ -s "$case/stderr" ] && echo 1 || echo 0)" "$status"
    expect_file stderr /dev/null "$err"
    expect_file stdout "$expected" "$out"
    verdict "--check on the file of: $(cat "$case/title") (standard input $how)" "$case/vendors"
}

checked=()
for case in "$work"/cases/*; do
    [ -f "$case/check" ] && checked+=("$case open" "$case closed")
done
check_all check_file "${checked[@]}"
finish
