# Sourced by the case runners with the marketday to test as $1: sets `marketday` and a scratch
# folder `work` (see program.sh), and splits cases.txt into one folder per case under
# $work/cases, with {version} as the version this source tree builds and {usage} as
# refusal_usage gives it. Each case's folder gets
# a folder `run`, empty but for the case's vendor file, where the program is started.
tests=$(dirname "${BASH_SOURCE[0]}")
. "$tests/program.sh"
version=$(sed -n 's/^project(marketday VERSION \([0-9.]*\).*/\1/p' "$tests/../CMakeLists.txt")
usage=$(refusal_usage) || { echo "$marketday --help failed"; exit 1; }
MARKETDAY_USAGE=$usage LC_ALL=C awk -v dir="$work/cases" -v version="$version" \
    -f "$tests/split_cases.awk" "$tests/cases.txt" || exit 1
for case in "$work"/cases/*; do
    mkdir "$case/run"
    touch "$case/input" "$case/stderr"  # a case that gives none has none, or expects none
    if [ -f "$case/file_name" ]; then
        cp "$case/vendors" "$case/run/$(cat "$case/file_name")"
    fi
done
