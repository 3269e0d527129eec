#!/usr/bin/env bash
# Replays every case of cases.txt against the marketday named as the first argument, once with
# standard input redirected from a file and once from a pipe, each in an empty folder. Given
# the chunked_day driver as second argument, also replays each case with the input read 1, 2
# and 3 bytes at a time and in growing pieces: the output must not depend on how it arrives.
set -u
. "$(dirname "$0")/cases_lib.sh"
chunked=${2:+$(runnable "$2")}
ways=(redirect pipe)
[ -n "$chunked" ] && ways+=(pieces:1 pieces:2 pieces:3 pieces:growing)

# Runs one case in a fresh folder; leaves stdout, stderr and status in the folder.
run_case() {
    local case=$1 how=$2
    fresh_folder "$case"
    cd "$work/run" || return
    case $how in
        redirect) timeout 10 "$marketday" < "$case/input" > stdout 2> stderr ;;
        pipe) cat "$case/input" | timeout 10 "$marketday" > stdout 2> stderr ;;
        pieces:*) timeout 10 "$chunked" "${how#pieces:}" < "$case/input" > stdout 2> stderr ;;
    esac
    echo $? > status
    cd - > /dev/null || return
}

passed=0 failed=0
for case in "$work"/cases/*; do
    for how in "${ways[@]}"; do
        run_case "$case" "$how"
        run=$work/run
        if cmp -s "$case/output" "$run/stdout" && [ ! -s "$run/stderr" ] &&
           [ "$(cat "$case/status")" = "$(cat "$run/status")" ]; then
            passed=$((passed + 1))
            continue
        fi
        failed=$((failed + 1))
        echo "FAIL ($how): $(cat "$case/title")"
        echo "  input:"; sed 's/^/    /' "$case/input" | cat -v
        echo "  status: expected $(cat "$case/status"), got $(cat "$run/status")"
        [ -s "$run/stderr" ] && { echo "  stderr:"; sed 's/^/    /' "$run/stderr"; }
        echo "  stdout (- expected, + actual):"
        diff <(cat -v "$case/output") <(cat -v "$run/stdout") | sed 's/^/    /'
    done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
