#!/usr/bin/env bash
# Replays the typed input of every case in cases.txt cut after each of its bytes. Every run must
# end within seconds. When the cut name opens a file of the case's folder (as typed, or, when
# no such name exists, without the blanks it ends in), it ends with the end-of-day report, and
# the case's stderr and status (status 0 where the whole case cannot open its name); otherwise with the cannot-be-opened line, its reason on stderr
# (the name quoted as GNU's printf %q quotes it), and status 1. Either way stderr holds the
# note about carriage returns, once, exactly when an answer the day asked for (one a prompt,
# counted on stdout) ends in one.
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

# Why `name` in the folder `run` does not open, as stat says it (strerror's text); the empty
# name is none.
why_not() {
    local said
    [ -n "$2" ] || { echo "No such file or directory"; return; }
    said=$(stat -- "$1/$2" 2>&1 > /dev/null)
    echo "${said##*: }"
}

crs="marketday: the answers end in carriage returns; save the day's script with newline line ends"$'\n'
prompts=("Enter name of input file: " "What do you want to buy? (DONE to end) " "How many do you want to buy? ")

# Whether one of the first `count` lines of the file `typed` ends in a carriage return.
answers_end_in_cr() {
    local answers answer
    mapfile -t -n "$2" answers < "$1"
    for answer in "${answers[@]}"; do
        [[ $answer == *$'\r' ]] && return 0
    done
    return 1
}

# Plays the case on the first bytes of its input ("FOLDER CUT"), and says what went wrong,
# if anything did.
check_cut() {
    local case=${1% *} cut=${1#* } typed=$2.typed out=$2.stdout err=$2.stderr
    local input text errors name trimmed status expected reason asked told=no
    slurp "$case/input" input
    slurp "$case/stderr" expected
    printf '%s' "${input:0:cut}" > "$typed"
    (cd "$case/run" && exec timeout 5 "$marketday" < "$typed" > "$out" 2> "$err")
    status=$?
    slurp "$out" text
    slurp "$err" errors
    [[ $errors == *"$crs"* ]] && told=yes
    errors=${errors/"$crs"/} expected=${expected/"$crs"/}
    asked=$(grep -oF "${prompts[@]/#/-e}" "$out" | wc -l)
    answers_end_in_cr "$typed" "$asked" && expect "the note about carriage returns" yes "$told"
    answers_end_in_cr "$typed" "$asked" || expect "the note about carriage returns" no "$told"
    name=${input:0:cut} name=${name%%$'\n'*}
    trimmed=${name%"${name##*[! $'\t\r']}"}
    reason=$(why_not "$case/run" "$name")
    if opens "$case/run" "$name" ||
        { [ "$reason" = "No such file or directory" ] && opens "$case/run" "$trimmed"; }; then
        if grep -q ' cannot be opened\.$' "$case/output" 2> /dev/null; then
            # A cut of a name that the whole case cannot open: the day itself is no case's.
            expect status 0 "$status"
        else
            expect status "$(cat "$case/status")" "$status"
            expect stderr "$expected" "$errors"
        fi
        [[ "$text" == *"$report"* ]] || expect "the end-of-day report" shown missing
    else
        expect status 1 "$status"
        expect stderr "marketday: $(LC_ALL=C.UTF-8 command env printf %q "$name") could not be opened: $reason"$'\n' \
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
