#!/usr/bin/env bash
# Builds marketday and its tests for each Debian architecture named (by default amd64, i386,
# armhf, arm64, ppc64el and s390x) with Debian's cross compiler and the toolchain file
# cmake/ARCH.cmake, warnings as errors, then runs the whole ctest suite: under qemu-user, or
# natively for amd64 and i386. The architectures are built side by side; a table of tests
# passed, skipped and failed follows. Exits 1 if any build or test failed.
# Needs g++-TRIPLET for each target, qemu-user and libgtest-dev (its sources are built).
set -uo pipefail
cd "$(dirname "$0")/.."
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(amd64 i386 armhf arm64 ppc64el s390x)
jobs=$(nproc)

# Configures, builds and tests one architecture in build/cross-ARCH, its output in log.txt.
build_and_test() {
    local dir=build/cross-$1
    mkdir -p "$dir"
    {
        cmake -S . -B "$dir" --toolchain "$PWD/cmake/$1.cmake" -DCMAKE_BUILD_TYPE=Release \
            -DMARKETDAY_WERROR=ON -DMARKETDAY_ASSERTIONS=ON \
            -DMARKETDAY_GTEST_SOURCE=/usr/src/googletest &&
            cmake --build "$dir" --parallel "$jobs" &&
            ctest --test-dir "$dir" --parallel "$jobs" --output-on-failure \
                --output-junit junit.xml
    } > "$dir/log.txt" 2>&1
}

# Prints "passed skipped failed" from the test report of build/cross-ARCH.
counts() {
    local report=build/cross-$1/junit.xml tests skipped failed
    [ -f "$report" ] || { echo "- - build"; return; }
    tests=$(grep -o -m 1 '[[:space:]]tests="[0-9]*"' "$report" | grep -o '[0-9]*')
    skipped=$(grep -o -m 1 '[[:space:]]skipped="[0-9]*"' "$report" | grep -o '[0-9]*')
    failed=$(grep -o -m 1 '[[:space:]]failures="[0-9]*"' "$report" | grep -o '[0-9]*')
    echo "$((tests - skipped - failed)) $skipped $failed"
}

for arch in "${architectures[@]}"; do
    rm -f "build/cross-$arch/junit.xml"
    build_and_test "$arch" &
done
wait

status=0
printf '%-10s %7s %8s %7s\n' architecture passed skipped failed
for arch in "${architectures[@]}"; do
    read -r passed skipped failed < <(counts "$arch")
    printf '%-10s %7s %8s %7s\n' "$arch" "$passed" "$skipped" "$failed"
    [ "$failed" = 0 ] || status=1
done
for arch in "${architectures[@]}"; do
    # Each skipped test, with the reason it printed.
    awk -v arch="$arch" '/<testcase / && /status="notrun"/ { split($0, n, "\""); name = n[2] }
        name != "" && /<system-out>/ { sub(/.*<system-out>/, ""); print arch " skipped " name ": " $0; name = "" }' \
        "build/cross-$arch/junit.xml" 2> /dev/null
    if [ "$(counts "$arch" | cut -d' ' -f3)" != 0 ]; then
        echo "== $arch, build/cross-$arch/log.txt:"
        tail -n 80 "build/cross-$arch/log.txt"
    fi
done
exit "$status"
