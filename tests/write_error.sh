#!/usr/bin/env bash
# A day whose standard output cannot be written must not end as a success: status 1 and one
# line on stderr, whether the day ran to its report or the vendor file could not be opened.
set -u
marketday=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'a rice 5 10\n' > market.txt
expected='marketday: standard output could not be written'
failed=0
for typed in $'market.txt\nrice\n2\ndone\n' $'market.txt\n' $'missing.txt\n'; do
    printf '%s' "$typed" | "$marketday" > /dev/full 2> stderr
    status=$?
    if [ "$status" -ne 1 ] || [ "$(cat stderr)" != "$expected" ] || [ "$(wc -l < stderr)" -ne 1 ]; then
        echo "FAIL: input $(printf '%q' "$typed"): status $status, stderr: $(cat stderr)"
        failed=$((failed + 1))
    fi
done
echo "$((3 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
