#!/usr/bin/env bash
# A vendor file that is no regular file (a FIFO here; <(...) and /proc are the same to the
# day) is read in blocks of a page, as a regular file is, never a line's 50 bytes at a time.
# The reads of the FIFO, counted with strace: a 1 MiB line and the vendor after it take at
# most one read per KiB (256 of 4 KiB, and a pipe may hand over less than a block), where 50
# bytes a read would take 20,972. After the 20th vendor the day looks at no more than one line
# of what follows, so a FIFO that never ends still ends the day, within a few reads.
set -u
. "$(dirname "$0")/../program.sh"
needs strace
cd "$work" || exit 1
mkfifo market.fifo

# check WHAT MOST SAYS: plays a day on market.fifo, fed by the command that follows; it must
# end with status 0, read the FIFO at most MOST times, and sell as SAYS says.
check() {
    local what=$1 most=$2 says=$3 reads
    shift 3
    ("$@" > market.fifo) 2> /dev/null &
    printf 'market.fifo\nrice\n1\n' |
        strace -o trace -P "$work/market.fifo" -e trace=read "$marketday" > out 2> err
    expect status 0 $?
    reads=$(grep -c '^read(' trace)
    [ "$reads" -le "$most" ] || expect "reads of the FIFO" "at most $most" "$reads"
    grep -qF "$says" out || expect "stdout" "a line with: $says" "$(tail -n 5 out)"
    verdict "$what"
    kill %% 2> /dev/null  # the writer, if the day never opened the FIFO
    wait
}

long_line() {
    head -c 1048576 /dev/zero | tr '\0' x
    printf '\nstall2 rice 10 40\n'
}
# The 20 vendors in one write, so that a reader faster than the writer still takes them in one
# read.
twenty_then_endless() {
    awk 'BEGIN { for (i = 1; i <= 20; i++) print "v" i " rice" i " 1 2" }'
    echo "v0 rice 10 40"  # the 21st: not read
    yes 'late tail 1 2'
}
check "a 1 MiB line through a FIFO" 1024 "You owe stall2 a total of 40 baht." long_line
check "an endless FIFO after the 20th vendor" 20 "No vendor in this market sells rice" \
    twenty_then_endless
finish
