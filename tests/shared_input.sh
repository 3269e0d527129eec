#!/usr/bin/env bash
# Days played one after another from one file, as `{ marketday; marketday; } < file` plays
# them: a day that ends before the end of its input leaves the file's offset just past the
# last byte it used, so the next day gets the rest. Each case gives the whole input and the
# rest the second day must get; each day must print what it prints with its input alone, on
# standard output and standard error.
set -u
. "$(dirname "$0")/program.sh"
cd "$work" || exit 1
printf 'a rice 5 10\nb tea 2 4\n' > m.txt

# Plays `input` as two days in a row, the first with its output to `first_out`, and checks
# both against days played alone.
check() {  # title, input, rest the second day gets, first day's output (a file)
    printf '%s' "$2" > both.txt
    printf '%s' "$3" > rest.txt
    { "$marketday" > "$4" 2> first.err; "$marketday" > second 2> second.err; } < both.txt
    "$marketday" < both.txt > first_alone 2> /dev/null
    "$marketday" < rest.txt > second_alone 2> second_alone.err
    [ "$4" = /dev/full ] || expect_file "the first day's stdout" first_alone "$4"
    expect_file "the second day's stdout" second_alone second
    expect_file "the second day's stderr" second_alone.err second.err
    verdict "$1" both.txt
}

check "the first day ends on DONE" $'m.txt\ndone\nm.txt\nrice\n1\n' $'m.txt\nrice\n1\n' first
check "the first day sells out" $'m.txt\nrice\n5\ntea\n2\nm.txt\ndone\n' $'m.txt\ndone\n' first
check "the first day's file cannot be opened" $'nosuch.txt\nm.txt\n' $'m.txt\n' first
check "the first day's output fails: it read nothing" $'m.txt\ndone\n' $'m.txt\ndone\n' /dev/full
check "the first day leaves one byte" $'m.txt\ndone\nx' 'x' first
check "the first day uses all of it" $'m.txt\nrice\n1' '' first
finish
