#!/usr/bin/env bash
# A read of the vendor file that fails part-way, made to fail by strace at the second read of a
# file longer than one block: loading ends there, with nothing more read from the file. The
# day goes on with the vendors read so far, says why on stderr after the notes found so far,
# and ends with status 1; --check prints those notes, says why (after them, where the two
# share a screen), and ends with status 2. The file's name, with a space, is quoted in why.
set -u
. "$(dirname "$0")/../program.sh"
needs strace
cd "$work" || exit 1
{
    echo "first Rice 10 40"
    for _ in $(seq 400); do echo "                    "; done
    echo "second tea 5 12"
} > "long list.txt"
printf 'long list.txt\ndone\n' > day.txt
note="long list.txt:1: the item 'Rice' has capitals: no one can buy it; use lower case"
failure="marketday: 'long list.txt' could not be read: Input/output error"

# check WHAT STDOUT STDERR STATUS ARGUMENTS...: runs marketday with the second read of
# long list.txt failing; it must give exactly STDOUT, STDERR and STATUS, and read the file twice.
check() {
    local what=$1 stdout=$2 stderr=$3 status=$4
    shift 4
    strace -o trace -P "$work/long list.txt" -e trace=read -e inject=read:error=EIO:when=2 \
        "$marketday" "$@" < day.txt > out 2> err
    expect status "$status" $?
    expect "reads of long list.txt" 2 "$(grep -c '^read(' trace)"
    expect stdout "$stdout" "$(cat out)"
    expect stderr "$stderr" "$(cat err)"
    verdict "$what" day.txt
}

check "the day" "Enter name of input file: 
>>> Read 1 vendors from file long list.txt
first sells Rice for 40 each                       Inventory 10 items

What do you want to buy? (DONE to end) 
>>> End of day details
first made 0 baht today                            Remaining inventory 10 items" "$note
$failure" 1
check "--check" "$note" "$failure" 2 --check "long list.txt"

# Where standard output and standard error share one screen, the failure comes after the notes
# found before it.
strace -o trace -P "$work/long list.txt" -e trace=read -e inject=read:error=EIO:when=2 \
    "$marketday" --check "long list.txt" < day.txt > out 2>&1
expect status 2 $?
expect "stdout and stderr, on one file" "$note
$failure" "$(cat out)"
verdict "--check with stdout and stderr on one file" day.txt
finish
