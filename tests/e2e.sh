#!/usr/bin/env bash
# Replays every case of cases.txt against the marketday named as the first argument, once with
# standard input redirected from a file and once from a pipe, each in an empty folder, and
# once more with NO_COLOR=1, where the output must be the case's without its colours. Given
# the chunked_day driver as second argument, also replays each case without arguments or
# variables of its own with the input read 1, 2 and 3 bytes at a time and in growing pieces:
# the output must not depend on how it arrives; and once with the input read from another
# descriptor than 0, so that the vendor file opens as descriptor 0.
set -u
. "$(dirname "$0")/cases_lib.sh"
chunked=${2:+$(runnable "$2")}
ways=(redirect pipe)
[ -n "$chunked" ] && ways+=(pieces:1 pieces:2 pieces:3 pieces:growing pieces:moved)

# Plays the case of `run` ("FOLDER WAY") the way it names, and says how its stdout, stderr
# and status differ from the case's, if they do.
check_case() {
    local case=${1% *} how=${1#* } out=$2.stdout err=$2.stderr args=() vars=() text status
    local output=$case/output
    [ -f "$case/args" ] && mapfile -t args < "$case/args"
    [ -f "$case/env" ] && mapfile -t vars < "$case/env"
    if [ "$how" = no-colour ]; then
        vars+=(NO_COLOR=1)
        output=$case/plain_output
    fi
    cd "$case/run" || { echo "FAIL: $case/run cannot be entered"; return; }
    case $how in
        redirect | no-colour)
            env "${vars[@]}" timeout 10 "$marketday" "${args[@]}" < "$case/input" > "$out" 2> "$err" ;;
        pipe)
            cat "$case/input" |
                env "${vars[@]}" timeout 10 "$marketday" "${args[@]}" > "$out" 2> "$err" ;;
        pieces:*) timeout 10 "$chunked" "${how#pieces:}" < "$case/input" > "$out" 2> "$err" ;;
    esac
    status=$?
    expect status "$(cat "$case/status")" "$status"
    expect_file stderr "$case/stderr" "$err"
    if [ -f "$output" ]; then
        expect_file stdout "$output" "$out"
    else
        while IFS= read -r text; do
            grep -qF -- "$text" "$out" || expect "stdout" "a line with: $text" "$(cat "$out")"
        done < "$case/says"
    fi
    if [ -f "$case/width" ]; then
        expect "lines of stdout wider than $(cat "$case/width") columns" "" \
            "$(awk -v most="$(cat "$case/width")" 'length > most' "$out")"
    fi
    verdict "$(cat "$case/title") ($how${args[*]:+, arguments: ${args[*]}}${vars[*]:+, environment: ${vars[*]}})" \
        "$case/input"
}

runs=()
for case in "$work"/cases/*; do
    for how in "${ways[@]}"; do
        # The driver takes no arguments, and leaves the environment to main.
        [ -f "$case/args" ] || [ -f "$case/env" ] && [ "$how" != "${how#pieces}" ] && continue
        runs+=("$case $how")
    done
    # With NO_COLOR set, only the colour sequences go: every case with an output and no
    # variables of its own is played that way too.
    [ -f "$case/output" ] && [ ! -f "$case/env" ] && runs+=("$case no-colour")
done
check_all check_case "${runs[@]}"
finish
