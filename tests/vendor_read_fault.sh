#!/usr/bin/env bash
# A read of the vendor file that fails part-way, made to fail by strace at the second read of a
# file longer than one block: loading ends there, with nothing more read from the file. The
# day goes on with the vendors read so far, says why on stderr after the notes found so far,
# and ends with status 1; --check prints those notes, says why, and ends with status 2.
set -u
. "$(dirname "$0")/program.sh"
skip_without_strace
cd "$work" || exit 1
{
    echo "first Rice 10 40"
    for _ in $(seq 400); do echo "                    "; done
    echo "second tea 5 12"
} > long.txt
printf 'long.txt\ndone\n' > day.txt
note="long.txt:1: the item 'Rice' has capital letters, and requests are lowered before the lookup: no one can buy it"
failure='marketday: long.txt could not be read: Input/output error'
passed=0 failed=0

# check WHAT STDOUT STDERR STATUS ARGUMENTS...: runs marketday with the second read of
# long.txt failing; it must give exactly STDOUT, STDERR and STATUS, and read the file twice.
check() {
    local what=$1 stdout=$2 stderr=$3 status=$4 got reads
    shift 4
    strace -o trace -P "$work/long.txt" -e trace=read -e inject=read:error=EIO:when=2 \
        "$marketday" "$@" < day.txt > out 2> err
    got=$?
    reads=$(grep -c '^read(' trace)
    if [ "$got" -eq "$status" ] && [ "$(cat out)" = "$stdout" ] && [ "$(cat err)" = "$stderr" ] &&
       [ "$reads" -eq 2 ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    echo "FAIL: $what: status $got (expected $status), $reads reads of the file (expected 2)"
    echo "  stdout (- expected, + actual):"; diff <(echo "$stdout") out | sed 's/^/    /'
    echo "  stderr (- expected, + actual):"; diff <(echo "$stderr") err | sed 's/^/    /'
}

check "the day" "Enter name of input file: 
>>> Read 1 vendors from file long.txt
first sells Rice for 40 each                       Inventory 10 items

What do you want to buy? (DONE to end) 
>>> End of day details
first made 0 baht today                            Remaining inventory 10 items" "$note
$failure" 1
check "--check" "$note" "$failure" 2 --check long.txt
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
