# Sourced by the case runners with the marketday to test as $1: sets `marketday` and a scratch
# folder `work` (see program.sh), and splits cases.txt into one folder per case under
# $work/cases. Each case's folder gets a folder `run`, empty but for the case's vendor file,
# where the program is started.
. "$(dirname "${BASH_SOURCE[0]}")/program.sh"
awk -v dir="$work/cases" -f "$(dirname "${BASH_SOURCE[0]}")/split_cases.awk" \
    "$(dirname "${BASH_SOURCE[0]}")/cases.txt" || exit 1
for case in "$work"/cases/*; do
    mkdir "$case/run"
    touch "$case/stderr"  # a case that gives none expects standard error to stay empty
    if [ -f "$case/file_name" ]; then
        cp "$case/vendors" "$case/run/$(cat "$case/file_name")"
    fi
done

# Runs `check RUN SCRATCH` for each RUN that follows, as many at once as there are processors;
# SCRATCH is a path of the run's own, to which it may add a suffix for its files. A check
# prints nothing when its run holds and why it does not otherwise. Prints those reasons in the
# order of the runs, then the count of runs that held and failed; returns whether all held.
check_all() {
    local check=$1 runs=0 running=0 failed=0 run parallel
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
        [ -s "$work/scratch/$run.why" ] || continue
        failed=$((failed + 1))
        cat "$work/scratch/$run.why"
    done
    echo "$((runs - failed)) passed, $failed failed"
    [ "$failed" -eq 0 ]
}
