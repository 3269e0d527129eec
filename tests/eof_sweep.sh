#!/usr/bin/env bash
# Replays the typed input of every case in cases.txt cut after each of its bytes. Every run must
# end within seconds with nothing on stderr: when the cut name opens the vendor file, with the
# end-of-day report and status 0; otherwise with the cannot-be-opened line and status 1.
set -u
. "$(dirname "$0")/cases_lib.sh"
report=$'\n>>> End of day details\n'

# Prints why the run of `case` on the first `cut` bytes of its input went wrong, if it did.
check_cut() {
    local case=$1 cut=$2 name status
    fresh_folder "$case"
    head -c "$cut" "$case/input" > "$work/typed"
    (cd "$work/run" && timeout 5 "$marketday" < "$work/typed" > "$work/stdout" 2> "$work/stderr")
    status=$?
    name=$(head -n 1 "$work/typed")
    [ -s "$work/stderr" ] && echo "stderr: $(head -c 200 "$work/stderr")"
    if [ -f "$case/file_name" ] && [ "$name" = "$(cat "$case/file_name")" ]; then
        [ "$status" -eq 0 ] || echo "status $status, expected 0"
        [[ "$(cat "$work/stdout"; echo .)" == *"$report"* ]] || echo "no end-of-day report"
    else
        [ "$status" -eq 1 ] || echo "status $status, expected 1"
        printf 'Enter name of input file: %s cannot be opened.\n' "$name" |
            cmp -s - "$work/stdout" || echo "not the cannot-be-opened line alone"
    fi
}

passed=0 failed=0
for case in "$work"/cases/*; do
    size=$(wc -c < "$case/input")
    for ((cut = 0; cut <= size; cut++)); do
        why=$(check_cut "$case" "$cut")
        if [ -z "$why" ]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            echo "FAIL: $(cat "$case/title"), input cut after $cut bytes:"
            head -c "$cut" "$case/input" | cat -v | sed 's/^/    /'; echo
            echo "$why" | sed 's/^/  /'
        fi
    done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
