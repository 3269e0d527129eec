# Sourced by the test scripts with the marketday to test as $1: sets `marketday` to the command
# that runs it, and a scratch folder `work` that is removed on exit. In a cross build,
# MARKETDAY_EMULATOR names the emulator (qemu-user) that runs the target's programs, as CTest
# runs its executables; `marketday` is then a small script in $work that starts it under that.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints a command that runs the program at `path`, under the emulator if there is one.
runnable() {
    local path command
    path=$(realpath "$1")
    if [ -z "${MARKETDAY_EMULATOR:-}" ]; then
        echo "$path"
        return
    fi
    command=$work/run-$(basename "$path")
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$MARKETDAY_EMULATOR" "$path" > "$command"
    chmod +x "$command"
    echo "$command"
}
marketday=$(runnable "$1")
# strace runs in a session of its own. Started under strace, the program stops itself until
# strace takes hold of it, and a process group with a stopped process in it and no parent
# outside it (a suite started in the background by a shell that has since ended) can be sent
# SIGHUP by the kernel: run that way beside other suites, one run in eight lost its traced day
# to a hangup, and none in sixteen in a session of its own. LeakSanitizer looks for leaks
# through ptrace, which a program already under strace cannot give it: an instrumented build
# leaves that check to the tests that do not trace the program.
strace() { ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 setsid -w strace "$@"; }

# Ends the test as skipped (status 77) where strace cannot trace the program: it is missing, or
# the program runs under an emulator. type -P looks for the program, not the function above.
skip_without_strace() {
    if ! type -P strace > /dev/null || [ -n "${MARKETDAY_EMULATOR:-}" ]; then
        echo "skipped: strace is needed, and cannot reach into a program under an emulator"
        exit 77
    fi
}
