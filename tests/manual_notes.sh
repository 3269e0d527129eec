#!/usr/bin/env bash
# The manual page is the home of each note's wording. Every note that a row of cases.txt
# expects must be one of the messages that its NOTES ABOUT THE VENDOR FILE lists, the parts
# the line fills in (the quoted texts, the numbers, stock or price) left out; and every
# message listed there must be expected of some row. So a note cannot change, or a kind be
# added, without its manual entry and its row. The marketday named as the first argument is
# not run.
set -u
. "$(dirname "$0")/cases_lib.sh"
manual=$tests/../man/marketday.1.in

# Each message of the notes section, an ".It Dq" line of mdoc, as an extended regular
# expression of the whole note (in $work/patterns) and as the manual writes it (in
# $work/messages, line for line): the words after Ar up to No (n, text and field) stand for
# what they name, Ns joins two pieces, a closing delimiter joins the piece before it and an
# opening one the next. A message that leaves another word after Ar (but a quote), which the
# page would show as a filled-in part, is listed in $work/misread.
LC_ALL=C awk -v patterns="$work/patterns" -v messages="$work/messages" -v misread="$work/misread" '
function literal(word) {
    gsub(/\\\(aq/, "\047", word)
    gsub(/\\&/, "", word)
    gsub(/\\e/, "\\", word)
    gsub(/\\-/, "-", word)
    gsub(/[][\\.^$*+?(){}|]/, "\\\\&", word)
    return word
}
BEGIN { printf "" > misread }
/^\.Sh / { inside = $0 == ".Sh NOTES ABOUT THE VENDOR FILE" }
inside && /^\.It Dq / {
    count = split(substr($0, 8), word, " ")
    pattern = ""
    joined = 1
    argument = 0
    for (at = 1; at <= count; at++) {
        if (word[at] == "Ns") { joined = 1; continue }
        if (word[at] == "Ar" || word[at] == "No") { argument = word[at] == "Ar"; continue }
        if (word[at] ~ /^[.,;:?!)\]]$/) {
            joined = 1
            piece = literal(word[at])
        } else if (argument && word[at] != "\\(aq") {
            misread_line = misread_line || word[at] !~ /^(n|text|field)$/
            piece = word[at] == "n" ? "-?[0-9]+" : word[at] == "field" ? "(stock|price)" : ".*"
        } else {
            piece = literal(word[at])
        }
        pattern = pattern (joined ? "" : " ") piece
        joined = word[at] == "(" || word[at] == "["
    }
    if (misread_line)
        print $0 > misread
    misread_line = 0
    print pattern > patterns
    print substr($0, 8) > messages
}' "$manual"

# The notes the rows expect: the lines of each case's stderr that start with the name of its
# vendor file and a line number, without them.
for case in "$work"/cases/*; do
    [ -f "$case/file_name" ] || continue
    LC_ALL=C awk -v file="$(cat "$case/file_name"):" 'index($0, file) == 1 {
        rest = substr($0, length(file) + 1)
        if (match(rest, /^[0-9]+: /))
            print substr(rest, RLENGTH + 1)
    }' "$case/stderr"
done > "$work/notes"

expect "messages found in the manual page's notes" yes "$([ -s "$work/patterns" ] && echo yes)"
expect "notes found in the case table" yes "$([ -s "$work/notes" ] && echo yes)"
expect "messages with a word after Ar that is no filled-in part" "" "$(cat "$work/misread")"
verdict "the manual page and the case table hold notes"

expect "notes of the case table that the manual page does not list" "" \
    "$(LC_ALL=C grep -Evx -f "$work/patterns" "$work/notes" | sort -u)"
verdict "every note of the case table stands in the manual page"

unmatched=
while IFS= read -r pattern && IFS= read -r message <&3; do
    LC_ALL=C grep -Eqx -e "$pattern" "$work/notes" || unmatched+=$message$'\n'
done < "$work/patterns" 3< "$work/messages"
expect "messages of the manual page that no row of the case table expects" "" "$unmatched"
verdict "every note of the manual page is expected of a row of the case table"
finish
