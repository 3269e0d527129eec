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

# Plays the case of `run` ("FOLDER WAY") the way it names, and says how its stdout, stderr
# and status differ from the case's, if they do.
check_case() {
    local case=${1% *} how=${1#* } out=$2.stdout err=$2.stderr status
    cd "$case/run" || return
    case $how in
        redirect) timeout 10 "$marketday" < "$case/input" > "$out" 2> "$err" ;;
        pipe) cat "$case/input" | timeout 10 "$marketday" > "$out" 2> "$err" ;;
        pieces:*) timeout 10 "$chunked" "${how#pieces:}" < "$case/input" > "$out" 2> "$err" ;;
    esac
    status=$?
    if cmp -s "$case/output" "$out" && cmp -s "$case/stderr" "$err" &&
       [ "$(cat "$case/status")" = "$status" ]; then
        return
    fi
    echo "FAIL ($how): $(cat "$case/title")"
    echo "  input:"; sed 's/^/    /' "$case/input" | cat -v
    [ -z "$(tail -c 1 "$case/input")" ] || printf "\n    (no newline at its end)\n"
    echo "  status: expected $(cat "$case/status"), got $status"
    echo "  stderr (- expected, + actual):"
    diff <(cat -v "$case/stderr") <(cat -v "$err") | sed 's/^/    /'
    echo "  stdout (- expected, + actual):"
    diff <(cat -v "$case/output") <(cat -v "$out") | sed 's/^/    /'
}

runs=()
for case in "$work"/cases/*; do
    for how in "${ways[@]}"; do runs+=("$case $how"); done
done
check_all check_case "${runs[@]}"
