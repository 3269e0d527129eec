#!/usr/bin/env bash
# Each message on standard error reaches it whole, in one write, as soon as it is made: the
# notes about the vendor file one by one, before the listing that follows them, and a refusal
# of the arguments (three lines) in a single write. A message split over writes could be cut
# by another program's lines on a shared terminal; one held back would come after the dialogue.
set -u
. "$(dirname "$0")/../program.sh"
needs strace
cd "$work" || exit 1
printf 'a rice 5 10\nb\nc mango x 3\n' > market.txt

# check WHAT EXPECTED ARGUMENTS...: runs marketday on the day's input under strace; the
# writes to standard error, each shown as strace prints a string, must be EXPECTED, one a
# line, and none may come after the write of the listing to standard output.
check() {
    local what=$1 expected=$2
    shift 2
    printf 'market.txt\ndone\n' > typed
    cat typed | strace -o trace -s 500 -e trace=write "$marketday" "$@" > /dev/null 2> /dev/null
    expect "the writes to stderr" "$expected" \
        "$(sed -n 's/^write(2, "\(.*\)", [0-9]*) = [0-9]*$/\1/p' trace)"
    expect "writes to stderr after the listing" 0 \
        "$(sed -n '/^write(1, .*>>> Read /,$p' trace | grep -c '^write(2, ')"
    verdict "$what" typed
}

check "the notes of a day" \
"market.txt:2: the line has 1 of 4 fields; write a name, item, stock and price; line skipped\\n
market.txt:3: the stock 'x' reads as 0; write digits alone\\n"
# strace shows each newline as \n.
check "a refused argument" \
    "marketday: unexpected argument '--bogus'\\n$(refusal_usage | awk '{ printf "%s\\n", $0 }')" --bogus
finish
