#!/usr/bin/env bash
# The command line of the marketday named as the first argument (the project's version as the
# second): each case gives the arguments, the exact standard output and standard error, and
# the exit status. Standard input stays open and silent, so a case that waits for it fails.
set -u
. "$(dirname "$0")/program.sh"
version=$2
usage='Usage: marketday [--help | --version | --check FILE]'
help="$usage
Play one trading day of a small market.

marketday asks for the name of a vendor file and lists what its vendors offer.
Then it reads what to buy from standard input, one answer per line, until DONE,
done or the end of input, and ends with a report of what each vendor took and
has left. A note on standard error names each line of the vendor file that the
day does not take as written, and says why.

  --help        show this help and exit
  --version     show the version and exit
  --check FILE  read the vendor file FILE as the day would, print the notes and
                a count of its vendors, and exit: 0 with no note, 1 with notes,
                2 when FILE cannot be opened or read

The manual page tells the whole day: man marketday"
refused() {
    printf "marketday: unexpected argument '%s'\n%s\n%s" "$1" "$usage" \
        "Try 'marketday --help' for more information."
}

passed=0 failed=0
# check ARGUMENTS STDOUT STDERR STATUS: ARGUMENTS is split on spaces.
check() {
    local status
    # shellcheck disable=SC2086  # the arguments are split on purpose
    timeout 5 "$marketday" $1 < <(exec sleep 10 2> /dev/null) > "$work/stdout" 2> "$work/stderr"
    status=$?
    if [ "$(cat "$work/stdout")" = "$2" ] && [ "$(cat "$work/stderr")" = "$3" ] &&
       [ "$status" -eq "$4" ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    echo "FAIL: marketday $1"
    echo "  status: expected $4, got $status"
    echo "  stdout (- expected, + actual):"; diff <(echo "$2") "$work/stdout" | sed 's/^/    /'
    echo "  stderr (- expected, + actual):"; diff <(echo "$3") "$work/stderr" | sed 's/^/    /'
}

# the options
check "--help" "$help" "" 0
check "--version" "marketday $version
Copyright 2026 The marketday developers; MIT licence." "" 0
# anything else is refused before a prompt
check "--verbose" "" "$(refused --verbose)" 2
check "-h" "" "$(refused -h)" 2
check "market.txt" "" "$(refused market.txt)" 2
check "--" "" "$(refused --)" 2
# two arguments: the first one that cannot stand there is named
check "--help --version" "" "$(refused --version)" 2
check "market.txt --help" "" "$(refused market.txt)" 2
# --check takes one file, as the next argument or after '='
check "--check" "" "marketday: option '--check' requires an argument
$usage
Try 'marketday --help' for more information." 2
check "--check a.txt b.txt" "" "$(refused b.txt)" 2
check "--check=a.txt b.txt" "" "$(refused b.txt)" 2
check "--help --check" "" "$(refused --check)" 2
check "--check=" "" "marketday:  could not be opened: No such file or directory" 2
check "--check /nonexistent/m.txt" "" \
    "marketday: /nonexistent/m.txt could not be opened: No such file or directory" 2
check "--check=/" "" "marketday: / could not be read: Is a directory" 2
check "--checks=x" "" "$(refused --checks=x)" 2

# The help fits a terminal of 80 columns.
longest=$("$marketday" --help | awk '{ if (length > n) n = length } END { print n }')
if [ "$longest" -le 79 ]; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAIL: marketday --help has a line of $longest characters"
fi

# A help text that cannot be written is no success either.
"$marketday" --help > /dev/full 2> "$work/stderr"
status=$?
if [ "$status" -eq 1 ] &&
   [ "$(cat "$work/stderr")" = "marketday: standard output could not be written" ]; then
    passed=$((passed + 1))
else
    failed=$((failed + 1))
    echo "FAIL: marketday --help > /dev/full: status $status, stderr: $(cat "$work/stderr")"
fi
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
