#!/usr/bin/env bash
# Plays every scripted example day (examples/NAME-day.txt) with the marketday named as the
# first argument, and compares what it gives with what is recorded beside the day, byte for
# byte: NAME-day.stdout, NAME-day.stderr and NAME-day.status. Each day is played in the folder
# that holds its vendor files, since it names them as they stand there: examples/ itself, or
# the folder given as the second argument (an installed copy of the examples).
#
# Given --record before the arguments, it writes the recordings instead, for a new or changed
# example; review them with `git diff` before committing them.
set -u
shopt -s nullglob
record=false
if [ "${1:-}" = --record ]; then
    record=true
    shift
fi
. "$(dirname "$0")/program.sh"
examples=$(realpath "$(dirname "$0")/../examples")
folder=$(realpath "${2:-$examples}")

for day in "$examples"/*-day.txt; do
    name=$(basename "$day" .txt)
    recorded=$examples/$name
    (cd "$folder" && exec timeout 10 "$marketday" < "$day" > "$work/stdout" 2> "$work/stderr")
    echo $? > "$work/status"
    if $record; then
        for part in stdout stderr status; do cp "$work/$part" "$recorded.$part"; done
        echo "recorded $name: status $(cat "$work/status")"
        continue
    fi
    for part in status stderr stdout; do
        expect_file "$part (recorded as $name.$part)" "$recorded.$part" "$work/$part"
    done
    verdict "$name, played in $folder" "$day"
done
$record && exit 0
# A folder without a single example day is a broken install or checkout, not a pass.
[ $((passed + failed)) -gt 0 ] || echo "no example day in $examples"
finish
