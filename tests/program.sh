# The test runner, sourced by every test script, with the marketday to test as $1 where the
# script tests one. It sets `marketday` to the command that runs it and a scratch folder `work`
# that is removed on exit; it counts the checks and prints each failing one the same way: its
# input, and each part that differs, expected against actual; and it probes the tools a test
# needs, skipping the test (status 77) with the reason when one does not work here.
# In a cross build, MARKETDAY_EMULATOR names the emulator (qemu-user) that runs the target's
# programs, as CTest runs its executables; `marketday` is then a small script in $work that
# starts it under that.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tests expect the colours, whatever the caller's own NO_COLOR; a case sets it where it
# tests it.
unset NO_COLOR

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
if [ $# -gt 0 ]; then
    marketday=$(runnable "$1")
fi

# Prints the lines that a refused command line ends with: the usage, as --help starts with it
# (its "Usage:" line and the "  or:" lines after it), then the line that points to --help.
refusal_usage() {
    local help
    help=$("$marketday" --help) || return 1
    LC_ALL=C awk '/^Usage: / { inside = 1 } inside && !/^(Usage: |  or: )/ { exit } inside' <<< "$help"
    echo "Try 'marketday --help' for more information."
}

# --- checks: each is any number of expect and expect_file calls, then one verdict

passed=0 failed=0 differences=

# expect WHAT EXPECTED ACTUAL: a part of the check under way (a status, a line, a count) must
# be the text EXPECTED.
expect() {
    [ "$2" = "$3" ] && return
    if [[ $2$3 != *$'\n'* ]]; then
        differences+="  $1: expected $(cat -v <<< "$2"), got $(cat -v <<< "$3")"$'\n'
        return
    fi
    differences+="  $1 (- expected, + actual):"$'\n'
    differences+=$(diff <(cat -v <<< "$2") <(cat -v <<< "$3") | sed 's/^/    /')$'\n'
}

# expect_file WHAT EXPECTED ACTUAL: a part of the check under way (its stdout, say) must hold
# the bytes of the file EXPECTED, byte for byte.
expect_file() {
    cmp -s "$2" "$3" && return
    differences+="  $1 (- expected, + actual):"$'\n'
    differences+=$(diff <(cat -v "$2" 2>&1) <(cat -v "$3" 2>&1) | sed 's/^/    /')$'\n'
}

# verdict TITLE [INPUT]: ends the check and counts it. When a part differed, prints
# "FAIL: TITLE", the input the check was given (a file, its controls shown as cat -v shows
# them) and how each part differed; returns whether the check held.
verdict() {
    if [ -z "$differences" ]; then
        passed=$((passed + 1))
        return 0
    fi
    failed=$((failed + 1))
    echo "FAIL: $1"
    if [ -n "${2:-}" ] && [ ! -s "$2" ]; then
        echo "  input: none"
    elif [ -n "${2:-}" ]; then
        echo "  input:"
        cat -v "$2" | sed 's/^/    /'
        [ -z "$(tail -c 1 "$2")" ] || printf "\n    (no newline at its end)\n"
    fi
    printf '%s' "$differences"
    differences=
    return 1
}

# check_all CHECK RUN...: runs `CHECK RUN SCRATCH` for each RUN, as many at once as there are
# processors, and counts each: CHECK makes its one verdict. SCRATCH is a path of the run's
# own, to which it may add a suffix for its files. Prints the failures in the order of the
# runs.
check_all() {
    local check=$1 runs=0 running=0 run parallel
    parallel=$(nproc)
    shift
    mkdir -p "$work/scratch"
    for run; do
        runs=$((runs + 1))
        if ((running == parallel)); then wait -n; else running=$((running + 1)); fi
        "$check" "$run" "$work/scratch/$runs" > "$work/scratch/$runs.why" &
    done
    wait
    for ((run = 1; run <= runs; run++)); do
        if [ -s "$work/scratch/$run.why" ]; then
            failed=$((failed + 1))
            cat "$work/scratch/$run.why"
        else
            passed=$((passed + 1))
        fi
    done
}

# finish: prints the count of checks that held and failed, and ends the test: status 0 when
# every check held, and 1 when one failed or there was none.
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
    exit
}

# --- the tools of the system tests

# needs TOOL...: ends the test as skipped (status 77), with the reason, unless each TOOL works
# here: strace, tmux, rlwrap, ulimit (a limit on the program's address space).
needs() {
    local tool why
    for tool; do
        why=$("probe_$tool" 2>&1) || { echo "skipped: $why"; exit 77; }
    done
}

# strace must be allowed to trace: it is not under an outer tracer, and no container denies
# it ptrace. It cannot reach into a program under an emulator.
probe_strace() {
    local said
    type -P strace > /dev/null || { echo "strace is not installed (Debian package strace)"; return 1; }
    [ -z "${MARKETDAY_EMULATOR:-}" ] ||
        { echo "strace cannot trace a program under $MARKETDAY_EMULATOR"; return 1; }
    said=$(command strace -qq -o /dev/null true 2>&1) ||
        { echo "strace may not trace here: $(tail -n 1 <<< "$said")"; return 1; }
}

probe_tmux() {
    local socket=$work/probe.tmux said
    type -P tmux > /dev/null || { echo "tmux is not installed (Debian package tmux)"; return 1; }
    said=$(env -u TMUX tmux -S "$socket" -f /dev/null new-session -d sleep 5 2>&1) ||
        { echo "tmux cannot start a server here: $said"; return 1; }
    tmux -S "$socket" kill-server 2> /dev/null
    return 0
}

probe_rlwrap() {
    type -P rlwrap > /dev/null || { echo "rlwrap is not installed (Debian package rlwrap)"; return 1; }
    rlwrap -v > /dev/null 2>&1 || { echo "rlwrap does not run here"; return 1; }
}

# Under an emulator the limit holds the emulator's own memory too, which it may or may not
# find room for: a test would show the emulator, not the program.
probe_ulimit() {
    [ -z "${MARKETDAY_EMULATOR:-}" ] ||
        { echo "under $MARKETDAY_EMULATOR, ulimit -v limits the emulator as well as marketday"; return 1; }
    (ulimit -v 1048576) 2> /dev/null || { echo "ulimit -v cannot be set here"; return 1; }
}

# strace runs in a session of its own. Started under strace, the program stops itself until
# strace takes hold of it, and a process group with a stopped process in it and no parent
# outside it (a suite started in the background by a shell that has since ended) can be sent
# SIGHUP by the kernel: run that way beside other suites, one run in eight lost its traced day
# to a hangup, and none in sixteen in a session of its own. LeakSanitizer looks for leaks
# through ptrace, which a program already under strace cannot give it: an instrumented build
# leaves that check to the tests that do not trace the program.
strace() { ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 setsid -w strace "$@"; }
