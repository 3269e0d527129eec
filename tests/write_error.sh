#!/usr/bin/env bash
# A day whose standard output cannot be written must not end as a success: status 1 and one
# line on stderr, whether the day ran to its report or the vendor file could not be opened, and
# whether the write that failed came at the end or in the middle of the day (a long day fills
# the output buffer long before its report).
set -u
. "$(dirname "$0")/program.sh"
cd "$work" || exit 1
printf 'a rice 5 10\n' > market.txt
expected='marketday: standard output could not be written'
long_day=$'market.txt\n'
for _ in $(seq 3000); do long_day+=$'tea\n'; done
failed=0
for typed in $'market.txt\nrice\n2\ndone\n' $'market.txt\n' $'missing.txt\n' "$long_day"; do
    printf '%s' "$typed" | "$marketday" > /dev/full 2> stderr
    status=$?
    if [ "$status" -ne 1 ] || [ "$(cat stderr)" != "$expected" ] || [ "$(wc -l < stderr)" -ne 1 ]; then
        echo "FAIL: input $(printf '%q' "${typed:0:40}"): status $status, stderr: $(cat stderr)"
        failed=$((failed + 1))
    fi
done
echo "$((4 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
