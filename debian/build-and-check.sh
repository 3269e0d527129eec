#!/usr/bin/env bash
# Builds the Debian source package from a fresh clone of this repository's HEAD and checks it
# as Debian does, in eight steps; each prints its result and its time, and the first failure
# ends the run with status 1:
#   1. dpkg-buildpackage (source and binary, with the tests: dh_auto_test runs ctest);
#   2. lintian -I -E --pedantic on the .dsc, the .changes and the .deb: no tag but
#      initial-upload-closes-no-bugs;
#   3. blhc --all on the build log;
#   4. sbuild in a clean bookworm chroot made by mmdebstrap (both in unshare mode);
#   5. autopkgtest on that .deb in the same chroot;
#   6. piuparts: installing and purging leaves nothing behind;
#   7. a second sbuild gives byte-identical .deb files;
#   8. a cross build for arm64 whose marketday plays every example day under qemu-aarch64.
# Usage: bash debian/build-and-check.sh [WORK_FOLDER], by default build/debian. Run as root
# (piuparts needs it); a root without subordinate ids for unshare gets them in /etc/subuid and
# /etc/subgid. Needs debhelper, devscripts, sbuild, mmdebstrap, autopkgtest, piuparts, blhc,
# lintian, uidmap, qemu-user, crossbuild-essential-arm64 and libc6-dev:arm64 and
# libstdc++-12-dev:arm64, and the network to reach the Debian mirror (MIRROR).
set -euo pipefail
top=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
out=$(realpath -m "${1:-$top/build/debian}")
mirror=${MIRROR:-http://deb.debian.org/debian}
suite=bookworm
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
upstream=${version%-*}
deb=marketday_${version}_$arch.deb
dsc=marketday_$version.dsc

# Runs one step, a function, in a subshell with errexit in force; prints its result and time.
number=0
step() {
    local title=$1 started=$SECONDS status
    number=$((number + 1))
    echo
    echo "== $number. $title"
    set +e
    (set -e; "${@:2}")
    status=$?
    set -e
    if [ "$status" -ne 0 ]; then
        echo "-- $number. FAILED after $((SECONDS - started)) s"
        exit 1
    fi
    echo "-- $number. ok, $((SECONDS - started)) s"
}

# A fresh clone of HEAD as marketday/ in the folder given, beside the orig tarball that
# `git archive` makes of it (debian/ is export-ignore).
fresh_clone() {
    git clone -q "$top" "$1/marketday"
    git -C "$1/marketday" archive --format=tar.gz --prefix="marketday-$upstream/" \
        -o "../marketday_$upstream.orig.tar.gz" HEAD
}

dpkg_buildpackage() {
    local depends
    mkdir "$out/build"
    fresh_clone "$out/build"
    cd "$out/build/marketday"
    dpkg-buildpackage -us -uc > ../build.log 2>&1 || { tail -n 60 ../build.log; return 1; }
    grep -E 'tests passed|tests failed' ../build.log
    dpkg-deb --fsys-tarfile "../$deb" | tar -xO ./usr/share/man/man1/marketday.1.gz | zcat |
        grep -qF 'cd /usr/share/doc/marketday/examples'
    echo "the manual page names /usr/share/doc/marketday/examples"
    # The program needs nothing of libstdc++ at run time, and loading it would cost more than
    # the whole day: a dependency on it means that something which may throw (a string_view
    # substr, say) came into the program.
    depends=$(dpkg-deb -f "../$deb" Depends)
    [[ $depends != *libstdc++* ]] || { echo "the program links libstdc++: $depends"; return 1; }
    echo "Depends: $depends"
    ls ..
}

lint() {
    local tags
    cd "$out/build"
    tags=$(lintian --allow-root -I -E --pedantic "$dsc" "marketday_${version}_$arch.changes" "$deb" |
        grep -v ': initial-upload-closes-no-bugs ' || true)
    [ -z "$tags" ] || { echo "$tags"; return 1; }
    echo "no tag (but initial-upload-closes-no-bugs, until an ITP bug exists)"
}

build_log_hardening() {
    blhc --all "$out/build/build.log"
    echo "blhc --all: clean"
}

# unshare mode maps root to root's subordinate ids.
subordinate_ids() {
    local file
    for file in /etc/subuid /etc/subgid; do
        if ! grep -q '^root:' "$file" 2> /dev/null; then
            echo "root:100000:65536" >> "$file"
            echo "added root:100000:65536 to $file"
        fi
    done
}

# Builds the source package in the clean chroot, into the folder given.
sbuild_into() {
    mkdir "$1"
    cd "$1"
    sbuild --chroot-mode=unshare --chroot="$out/chroot/$suite.tar" --dist="$suite" \
        --arch="$arch" --no-run-lintian --no-run-piuparts --no-run-autopkgtest \
        "$out/build/$dsc" > sbuild.log 2>&1 || { tail -n 60 sbuild.log; return 1; }
    grep -h -E '^Status:|tests passed|tests failed' "marketday_${version}_$arch.build"
}

clean_chroot_build() {
    subordinate_ids
    mkdir "$out/chroot"
    mmdebstrap --variant=buildd --mode=unshare "$suite" "$out/chroot/$suite.tar" "$mirror" \
        > "$out/chroot/mmdebstrap.log" 2>&1 || { tail -n 30 "$out/chroot/mmdebstrap.log"; return 1; }
    echo "chroot: $(du -h "$out/chroot/$suite.tar" | cut -f 1), $(grep -o 'success in .*' "$out/chroot/mmdebstrap.log")"
    sbuild_into "$out/sbuild-1"
}

as_installed() {
    # mmdebstrap leaves the chroot without package lists.
    autopkgtest --output-dir "$out/autopkgtest" --setup-commands='apt-get update' \
        "$out/sbuild-1/$deb" "$out/build/$dsc" -- \
        unshare --release "$suite" --arch "$arch" --tarball "$out/chroot/$suite.tar" \
        > "$out/autopkgtest.log" 2>&1 || { tail -n 60 "$out/autopkgtest.log"; return 1; }
    cat "$out/autopkgtest/summary"
}

install_and_purge() {
    mkdir "$out/chroot/root"
    tar -C "$out/chroot/root" -xf "$out/chroot/$suite.tar"
    piuparts --existing-chroot="$out/chroot/root" -d "$suite" -m "$mirror" \
        "$out/sbuild-1/$deb" > "$out/piuparts.log" 2>&1 || { tail -n 60 "$out/piuparts.log"; return 1; }
    grep -o 'PASS: .*' "$out/piuparts.log"
}

reproducible() {
    sbuild_into "$out/sbuild-2"
    grep -h '^Build-Path:' "$out"/sbuild-[12]/*.buildinfo
    (cd "$out" && sha256sum sbuild-[12]/*.deb)
    for built in "$out"/sbuild-1/*.deb; do
        cmp "$built" "$out/sbuild-2/$(basename "$built")"
    done
    echo "both builds give the same bytes"
}

cross_arm64() {
    mkdir "$out/cross"
    fresh_clone "$out/cross"
    cd "$out/cross/marketday"
    dpkg-buildpackage -a arm64 -Pcross,nocheck -us -uc -b > ../build.log 2>&1 ||
        { tail -n 60 ../build.log; return 1; }
    # nocheck: no test ran, and the build did not look for GoogleTest.
    if grep -E 'Test command|tests passed' ../build.log; then
        echo "the nocheck build ran tests"
        return 1
    fi
    grep -q -- '-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON' ../build.log
    cd ..
    dpkg-deb -x marketday_"${version}"_arm64.deb root
    dpkg-deb -f marketday_"${version}"_arm64.deb Package Architecture Depends
    file -b root/usr/bin/marketday | cut -d, -f 1-2,4-5
    MARKETDAY_EMULATOR="qemu-aarch64 -L /usr/aarch64-linux-gnu" \
        bash marketday/tests/examples.sh root/usr/bin/marketday root/usr/share/doc/marketday/examples
}

rm -rf "$out"
mkdir -p "$out"
echo "marketday $version, $arch, in $out"
step "dpkg-buildpackage from a fresh clone, with the tests" dpkg_buildpackage
step "lintian -I -E --pedantic: .dsc, .changes, .deb" lint
step "blhc --all on the build log" build_log_hardening
step "sbuild in a clean $suite chroot made by mmdebstrap" clean_chroot_build
step "autopkgtest on the built .deb in that chroot" as_installed
step "piuparts: install and purge" install_and_purge
step "reproducible: a second sbuild gives the same .deb" reproducible
step "cross build for arm64, its example days under qemu-aarch64" cross_arm64
# The chroot is half a gigabyte twice over; the logs and packages stay.
rm -rf "$out/chroot/root" "$out/chroot/$suite.tar"
