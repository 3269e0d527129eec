#!/usr/bin/env bash
# Replays the typed input of every case in cases.txt cut after each of its bytes. Every run must
# end within seconds. When the cut name opens a file of the case's folder (as typed, or without
# the blanks it ends in), it ends with the end-of-day report, and the case's stderr and status;
# otherwise with the cannot-be-opened line, its reason on stderr, and status 1.
set -u
. "$(dirname "$0")/cases_lib.sh"
# Bytes, not characters, are cut and compared.
export LC_ALL=C
report=$'\n>>> End of day details\n'

# Reads the whole file $1 into the variable named $2, every byte and line end kept.
slurp() {
    IFS= read -r -d '' "$2" < "$1"
}

# Whether `name` names something in the folder `run` that opens.
opens() {
    [ -n "$2" ] && [ -e "$1/$2" ]
}

# Plays the case on the first bytes of its input ("FOLDER CUT"), and says what went wrong,
# if anything did.
check_cut() {
    local case=${1% *} cut=${1#* } typed=$2.typed out=$2.stdout err=$2.stderr
    local input text errors name trimmed status
    slurp "$case/input" input
    printf '%s' "${input:0:cut}" > "$typed"
    (cd "$case/run" && exec timeout 5 "$marketday" < "$typed" > "$out" 2> "$err")
    status=$?
    slurp "$out" text
    slurp "$err" errors
    name=${input:0:cut} name=${name%%$'\n'*}
    trimmed=${name%"${name##*[! $'\t\r']}"}
    if opens "$case/run" "$name" || opens "$case/run" "$trimmed"; then
        expect status "$(cat "$case/status")" "$status"
        expect_file stderr "$case/stderr" "$err"
        [[ "$text" == *"$report"* ]] || expect "the end-of-day report" shown missing
    else
        expect status 1 "$status"
        expect stderr "marketday: $name could not be opened: No such file or directory"$'\n' \
            "$errors"
        expect stdout "Enter name of input file: $name cannot be opened."$'\n' "$text"
    fi
    verdict "$(cat "$case/title"), input cut after $cut bytes" "$typed"
}

runs=()
for case in "$work"/cases/*; do
    [ -f "$case/args" ] && continue  # played with its arguments, which a day cut short lacks
    size=$(wc -c < "$case/input")
    for ((cut = 0; cut <= size; cut++)); do runs+=("$case $cut"); done
done
check_all check_cut "${runs[@]}"
finish
