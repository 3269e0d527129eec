# Sourced by the case runners with the marketday to test as $1: sets `marketday` and a scratch
# folder `work` (see program.sh), and splits cases.txt into one folder per case under
# $work/cases.
. "$(dirname "${BASH_SOURCE[0]}")/program.sh"
awk -v dir="$work/cases" -f "$(dirname "${BASH_SOURCE[0]}")/split_cases.awk" \
    "$(dirname "${BASH_SOURCE[0]}")/cases.txt" || exit 1

# Makes the folder $1 empty but for the vendor file of the case in folder $2, if it has one.
fresh_folder() {
    rm -rf "$1" && mkdir -p "$1"
    if [ -f "$2/file_name" ]; then
        cp "$2/vendors" "$1/$(cat "$2/file_name")"
    fi
}

# Runs `check RUN FOLDER` for each RUN that follows, as many at once as there are processors,
# each with a scratch folder of its own. A check prints nothing when its run holds and why it
# does not otherwise. Prints those reasons in the order of the runs, then the count of runs
# that held and failed; returns whether all held.
check_all() {
    local check=$1 runs=0 running=0 failed=0 run parallel
    parallel=$(nproc)
    shift
    mkdir -p "$work/why"
    for run; do
        runs=$((runs + 1))
        if ((running == parallel)); then wait -n; else running=$((running + 1)); fi
        "$check" "$run" "$work/scratch/$runs" > "$work/why/$runs" &
    done
    wait
    for ((run = 1; run <= runs; run++)); do
        [ -s "$work/why/$run" ] || continue
        failed=$((failed + 1))
        cat "$work/why/$run"
    done
    echo "$((runs - failed)) passed, $failed failed"
    [ "$failed" -eq 0 ]
}
