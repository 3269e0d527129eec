#!/usr/bin/env bash
# Replays every case of cases.txt against the marketday named as the first argument, once with
# standard input redirected from a file and once from a pipe, each in an empty folder. Given
# the chunked_day driver as second argument, also replays each case without arguments with the
# input read 1, 2 and 3 bytes at a time and in growing pieces: the output must not depend on
# how it arrives.
set -u
. "$(dirname "$0")/cases_lib.sh"
chunked=${2:+$(runnable "$2")}
ways=(redirect pipe)
[ -n "$chunked" ] && ways+=(pieces:1 pieces:2 pieces:3 pieces:growing)

# Plays the case of `run` ("FOLDER WAY") the way it names, and says how its stdout, stderr
# and status differ from the case's, if they do.
check_case() {
    local case=${1% *} how=${1#* } out=$2.stdout err=$2.stderr args=() text status
    [ -f "$case/args" ] && mapfile -t args < "$case/args"
    cd "$case/run" || { echo "FAIL: $case/run cannot be entered"; return; }
    case $how in
        redirect) timeout 10 "$marketday" "${args[@]}" < "$case/input" > "$out" 2> "$err" ;;
        pipe) cat "$case/input" | timeout 10 "$marketday" "${args[@]}" > "$out" 2> "$err" ;;
        pieces:*) timeout 10 "$chunked" "${how#pieces:}" < "$case/input" > "$out" 2> "$err" ;;
    esac
    status=$?
    expect status "$(cat "$case/status")" "$status"
    expect_file stderr "$case/stderr" "$err"
    if [ -f "$case/output" ]; then
        expect_file stdout "$case/output" "$out"
    else
        while IFS= read -r text; do
            grep -qF -- "$text" "$out" || expect "stdout" "a line with: $text" "$(cat "$out")"
        done < "$case/says"
    fi
    if [ -f "$case/width" ]; then
        expect "lines of stdout wider than $(cat "$case/width") columns" "" \
            "$(awk -v most="$(cat "$case/width")" 'length > most' "$out")"
    fi
    verdict "$(cat "$case/title") ($how${args[*]:+, arguments: ${args[*]}})" "$case/input"
}

runs=()
for case in "$work"/cases/*; do
    for how in "${ways[@]}"; do
        [ -f "$case/args" ] && [ "$how" != "${how#pieces}" ] && continue  # the driver takes none
        runs+=("$case $how")
    done
done
check_all check_case "${runs[@]}"
finish
