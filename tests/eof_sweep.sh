#!/usr/bin/env bash
# Replays the typed input of every case in cases.txt cut after each of its bytes. Every run must
# end within seconds with nothing on stderr: when the cut name opens the vendor file, with the
# end-of-day report and status 0; otherwise with the cannot-be-opened line and status 1.
set -u
. "$(dirname "$0")/cases_lib.sh"
report=$'\n>>> End of day details\n'

# Prints why the run of the case on the first bytes of its input ("FOLDER CUT") went wrong,
# in the empty folder `scratch`, if it did.
check_cut() {
    local case=${1% *} cut=${1#* } scratch=$2 name status why=
    fresh_folder "$scratch" "$case"
    cd "$scratch" || return
    head -c "$cut" "$case/input" > typed
    timeout 5 "$marketday" < typed > stdout 2> stderr
    status=$?
    name=$(head -n 1 typed)
    [ -s stderr ] && why+="stderr: $(head -c 200 stderr)"$'\n'
    if [ -f "$case/file_name" ] && [ "$name" = "$(cat "$case/file_name")" ]; then
        [ "$status" -eq 0 ] || why+="status $status, expected 0"$'\n'
        [[ "$(cat stdout; echo .)" == *"$report"* ]] || why+=$'no end-of-day report\n'
    else
        [ "$status" -eq 1 ] || why+="status $status, expected 1"$'\n'
        printf 'Enter name of input file: %s cannot be opened.\n' "$name" |
            cmp -s - stdout || why+=$'not the cannot-be-opened line alone\n'
    fi
    [ -z "$why" ] && return
    echo "FAIL: $(cat "$case/title"), input cut after $cut bytes:"
    cat -v typed | sed 's/^/    /'; echo
    printf '%s' "$why" | sed 's/^/  /'
}

runs=()
for case in "$work"/cases/*; do
    size=$(wc -c < "$case/input")
    for ((cut = 0; cut <= size; cut++)); do runs+=("$case $cut"); done
done
check_all check_cut "${runs[@]}"
