#!/usr/bin/env bash
# A write to standard output that fails only when it is closed (NFS, quotas), made to fail by
# strace at that close, whether it reports an I/O error or an interruption: Linux has closed
# it either way. The day must end with status 1 and one line on stderr that gives the close's
# reason, as when any other write fails (write_error.sh).
set -u
. "$(dirname "$0")/../program.sh"
needs strace
cd "$work" || exit 1
printf 'a rice 5 10\n' > market.txt
printf 'market.txt\ndone\n' > typed
for error in "EIO Input/output error" "EINTR Interrupted system call"; do
    reason=${error#* } error=${error%% *}
    cat typed | strace -o /dev/null -P "$work/out" -e inject=close:error=$error "$marketday" \
        > "$work/out" 2> stderr
    expect status 1 $?
    expect stderr "marketday: standard output could not be written: $reason" "$(cat stderr)"
    verdict "standard output's close failing with $error" typed
done
# A close that fails after a write that failed: the reason given is the first one.
cat typed | strace -o /dev/null -P /dev/full -e inject=close:error=EIO "$marketday" \
    > /dev/full 2> stderr
expect status 1 $?
expect stderr "marketday: standard output could not be written: No space left on device" \
    "$(cat stderr)"
verdict "standard output's write failing, then its close" typed
finish
