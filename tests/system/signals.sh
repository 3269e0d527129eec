#!/usr/bin/env bash
# The day ignores SIGPIPE and SIGXFSZ, so that a write that meets a reader gone away or a
# file-size limit fails with EPIPE or EFBIG and is reported as any failed write, instead of
# killing the process: standard output's failure ends the day with status 1, its reason and
# the shared standard input given back; standard error's stops nothing, and the status is 1.
# Each pipe here has lost its reader before the write that meets it is made, whatever the
# timing. (A terminal that hangs up, SIGHUP: interactive_test.cpp.)
set -u
. "$(dirname "$0")/../program.sh"
cd "$work" || exit 1
printf 'a rice 100 10\n' > market.txt
printf 'a rice 100 10\nb\n' > noted.txt
mkfifo sync vendors.fifo

# Standard output a pipe whose reader leaves once the file prompt is on it, standard input a
# file shared with the next reader. The vendor file is a FIFO, so that the day waits in its
# open until the reader has gone: the reader opens it for writing only then.
printf 'vendors.fifo\nrice\n1\ndone\nafter the day\n' > typed
{
    { "$marketday" 2> stderr; echo $? > status; } |
        { head -c 26 > /dev/null; exec 0<&-; printf 'a rice 100 10\n' > vendors.fifo; }
    cat > rest
} < typed
expect status 1 "$(cat status)"
expect stderr "marketday: standard output could not be written: Broken pipe" "$(cat stderr)"
expect "what the next reader gets" "after the day" "$(cat rest)"
verdict "standard output a pipe whose reader has gone, standard input shared" typed

# Runs `marketday ARGUMENT...` with standard input `typed`, standard output a pipe whose
# reader has gone before it starts, and standard error the file `stderr`; prints its status.
without_reader() {
    { read -r _ < sync; exec "$marketday" "$@" < typed 2> stderr; } | { exec 0<&-; echo > sync; }
    echo "${PIPESTATUS[0]}"
}

# The options, by the same rule, with their own statuses: --check's trouble is 2.
printf '' > typed
for run in "1 --help" "1 --version" "2 --check market.txt" "2 --check noted.txt"; do
    read -r -a arguments <<< "$run"
    expect status "${arguments[0]}" "$(without_reader "${arguments[@]:1}")"
    expect stderr "marketday: standard output could not be written: Broken pipe" "$(cat stderr)"
    verdict "marketday ${arguments[*]:1}, standard output a pipe whose reader has gone"
done

# Standard error a pipe whose reader has gone before the day starts: its first note fails,
# and so does a refused argument, whose status stays 2.
printf 'noted.txt\nrice\n1\ndone\n' > typed
for arguments in "" "--bogus"; do
    "$marketday" $arguments < typed > alone 2> /dev/null
    { read -r _ < sync; exec "$marketday" $arguments < typed 2>&1 > stdout; } |
        { exec 0<&-; echo > sync; }
    expect status "$([ -n "$arguments" ] && echo 2 || echo 1)" "${PIPESTATUS[0]}"
    expect_file stdout alone stdout
    verdict "standard error a pipe whose reader has gone${arguments:+, arguments: $arguments}" typed
done

# A file-size limit of 1 KiB on the file that is standard output: the day's 2 KiB are written
# at its end, and the write past the limit fails.
{
    echo market.txt
    for _ in $(seq 15); do printf 'rice\n1\n'; done
    printf 'done\nafter the day\n'
} > typed
if (ulimit -f 1) 2> /dev/null; then
    { (ulimit -f 1 && exec "$marketday" > out 2> stderr); echo $? > status; cat > rest; } < typed
    expect status 1 "$(cat status)"
    # An instrumented build (coverage) adds that it could not write its counts either.
    expect stderr "marketday: standard output could not be written: File too large" \
        "$(head -n 1 stderr)"
    expect "what the next reader gets" "after the day" "$(cat rest)"
    expect "bytes written" 1024 "$(wc -c < out)"
    verdict "standard output a file past its size limit (RLIMIT_FSIZE), standard input shared" typed
else
    echo "skipped: a file-size limit (ulimit -f) cannot be set here"
fi
finish
