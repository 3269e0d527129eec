# Sourced by the case runners with the marketday to test as $1: sets `marketday` and a scratch
# folder `work` (see program.sh), and splits cases.txt into one folder per case under
# $work/cases.
. "$(dirname "${BASH_SOURCE[0]}")/program.sh"
awk -v dir="$work/cases" -f "$(dirname "${BASH_SOURCE[0]}")/split_cases.awk" \
    "$(dirname "${BASH_SOURCE[0]}")/cases.txt"

# Makes $work/run an empty folder holding only the case's vendor file, if it has one.
fresh_folder() {
    rm -rf "$work/run" && mkdir "$work/run"
    if [ -f "$1/file_name" ]; then
        cp "$1/vendors" "$work/run/$(cat "$1/file_name")"
    fi
}
