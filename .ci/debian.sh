#!/usr/bin/env bash
# The Debian package of this repository's HEAD, built and checked as Debian does on one release:
# bookworm, trixie or unstable. Each step prints its result and its time; the first failure
# ends the run with status 1. On the release named:
#   - the source package, made from `git archive` of HEAD (the orig tarball) and its debian/;
#   - a clean sbuild chroot made by mmdebstrap (unshare mode), in which the package builds and
#     every test passes;
#   - lintian -I -E --pedantic on the .dsc, the .changes and the .debs, and blhc on the build
#     log, both of the release itself, installed in a fresh chroot of it;
#   - autopkgtest and piuparts in the build chroot;
#   - on bookworm (the machine's own release): the arm64 cross build, whose example days play
#     under qemu-aarch64;
#   - on unstable, where Debian builds the package: a binNMU and an NMU build too, and
#     reprotest.
# The chroots are removed at the end, whatever the result; the logs and packages stay.
# Usage: bash .ci/debian.sh RELEASE [WORK_FOLDER], by default build/debian/RELEASE. Run as root
# (piuparts and reprotest need it); a root without subordinate ids for unshare gets them in
# /etc/subuid and /etc/subgid. Needs what .ci/run installs for the Debian package, and the
# network to reach the Debian mirror (MIRROR).
set -euo pipefail
release=${1:?usage: bash .ci/debian.sh bookworm|trixie|unstable [WORK_FOLDER]}
case $release in
    bookworm | trixie | unstable) ;;
    *) echo "unknown release: $release" >&2; exit 2 ;;
esac
top=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
out=$(realpath -m "${2:-$top/build/debian/$release}")
mirror=${MIRROR:-http://deb.debian.org/debian}
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
upstream=${version%-*}
dsc=marketday_$version.dsc
chroot=$out/chroot.tar
# What a stage needs at most at once, in KiB: the chroot and its copies for autopkgtest and
# piuparts, and the checks' own chroot.
needed_kib=$((4 * 1024 * 1024))
# Options for apt in every chroot of the release. The archive copy this machine reaches keeps
# unstable's Release file past its Valid-Until date, which apt would refuse as expired; the
# stable releases' Release files carry no such date.
aptopts=()
[ "$release" != unstable ] || aptopts=(--aptopt='Acquire::Check-Valid-Until "false"')
# The tags lintian may show, each an extended regular expression for the tag and, where one
# tag has many uses, its context. Until an ITP bug exists, the first upload closes none; until
# the project has public URLs, there is no Homepage and no upstream repository or bug tracker:
# shown, not overridden. debhelper compat 13 is kept, bookworm's highest stable level, which
# unstable's lintian calls old. An older release's lintian also says what the newer
# Standards-Version changed: the version itself, Priority left at its default (4.7.3), which
# bookworm's dpkg leaves out of the .changes as well, and Rules-Requires-Root too (4.7.1).
# The experimental spelling check reads the program's machine code as text too: an
# instruction that stores "TF-8" of "UTF-8" as an immediate, after a displacement of 0x59 ('Y'),
# reads as a misspelt "YTF-8" where a compiler lays the code out so; no text of the program
# holds it.
allowed=(initial-upload-closes-no-bugs no-homepage-field upstream-metadata-missing-repository
         upstream-metadata-missing-bug-tracking 'package-uses-old-debhelper-compat-version 13'
         'spelling-error-in-binary YTF-8 Utf-8 \[usr/bin/marketday\]')
[ "$release" = unstable ] ||
    allowed+=(newer-standards-version
              'recommended-field (\(in section for source\)|marketday_[^ ]*\.deb) Priority'
              silent-on-rules-requiring-root)

# Runs one step, a function, in a subshell with errexit in force; prints its result and time.
number=0 summary=()
step() {
    local title=$1 started=$SECONDS status
    number=$((number + 1))
    echo
    echo "== $release $number. $title"
    set +e
    (set -e; "${@:2}")
    status=$?
    set -e
    summary+=("$(printf '%4d s  %s' $((SECONDS - started)) "$title")")
    if [ "$status" -ne 0 ]; then
        echo "-- $release $number. FAILED after $((SECONDS - started)) s"
        exit 1
    fi
    echo "-- $release $number. ok, $((SECONDS - started)) s"
}

# Says how much room there is where the stage writes (its folder, and the temporary folder in
# which mmdebstrap, autopkgtest and piuparts unpack their chroots), and fails when it is less
# than the stage needs.
free_space() {
    local folder free short=0
    mkdir -p "$out"
    for folder in "$out" "${TMPDIR:-/tmp}"; do
        free=$(df --output=avail -k "$folder" | tail -n 1)
        echo "$((free / 1024)) MiB free in $folder, $((needed_kib / 1024)) MiB needed"
        if [ "$free" -lt "$needed_kib" ]; then
            echo "short of disk space: the $release stage needs $((needed_kib / 1024)) MiB" \
                "in $folder"
            short=1
        fi
    done
    return "$short"
}

# The orig tarball as `git archive` makes it (debian/ is export-ignore), and the source package
# of it with HEAD's debian/.
source_package() {
    mkdir "$out/source"
    cd "$out/source"
    git -C "$top" archive --format=tar.gz --prefix="marketday-$upstream/" \
        -o "$out/source/marketday_$upstream.orig.tar.gz" HEAD
    tar -xzf "marketday_$upstream.orig.tar.gz"
    # debian/'s own tree: its export-ignore applies to archives of the whole tree only.
    mkdir "marketday-$upstream/debian"
    git -C "$top" archive HEAD:debian | tar -x -C "marketday-$upstream/debian"
    dpkg-source -b "marketday-$upstream" > dpkg-source.log
    ls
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

make_chroot() {
    subordinate_ids
    mmdebstrap --variant=buildd --mode=unshare "${aptopts[@]}" "$release" "$chroot" "$mirror" \
        > "$out/mmdebstrap.log" 2>&1 || { tail -n 30 "$out/mmdebstrap.log"; return 1; }
    echo "$chroot: $(du -h "$chroot" | cut -f 1)"
}

# sbuild_into FOLDER DSC [OPTION...]: builds the source package DSC in the clean chroot, with
# its tests, into FOLDER; prints the build's status and its tests' result. The .changes names
# the changelog's distribution, unstable, whichever release's chroot builds it.
sbuild_into() {
    local folder=$1 source=$2 log
    mkdir "$folder"
    cd "$folder"
    sbuild --chroot-mode=unshare --chroot="$chroot" --dist=unstable --arch="$arch" \
        --no-run-lintian --no-run-piuparts --no-run-autopkgtest "${@:3}" "$source" \
        > sbuild.log 2>&1 || { tail -n 60 sbuild.log; return 1; }
    log=$(ls marketday_*_"$arch".build)
    grep -h -E '^Version:' marketday_*_"$arch".changes
    grep -h -E '^Status:|tests passed|tests failed' "$log"
    grep -q '^Status: successful' "$log"
}

build() {
    local depends
    sbuild_into "$out/sbuild" "$out/source/$dsc"
    # The program needs nothing of libstdc++ at run time, and loading it would cost more than
    # the whole day: a dependency on it means that something which may throw (a string_view
    # substr, say) came into the program.
    depends=$(dpkg-deb -f "marketday_${version}_$arch.deb" Depends)
    [[ $depends != *libstdc++* ]] || { echo "the program links libstdc++: $depends"; return 1; }
    echo "Depends: $depends"
    grep -h -E '^ (g\+\+|cmake|debhelper|dpkg-dev) \(' marketday_"${version}"_"$arch".buildinfo
}

# in_fresh_chroot FOLDER NAME "OUTPUTS" MMDEBSTRAP-OPTION...: copies the files of FOLDER into
# /NAME of a chroot of the release that mmdebstrap makes for this alone, runs /NAME/run.sh there,
# copies the OUTPUTS (files of /NAME) back into FOLDER, and removes the chroot.
in_fresh_chroot() {
    local folder=$1 name=$2 outputs=() output
    for output in $3; do outputs+=("/$name/$output"); done
    mmdebstrap "${@:4}" "${aptopts[@]}" \
        --customize-hook="mkdir \"\$1/$name\"" \
        --customize-hook="copy-in $(printf '%s ' "$folder"/*)/$name" \
        --customize-hook="chroot \"\$1\" sh /$name/run.sh" \
        --customize-hook="copy-out ${outputs[*]} $folder" \
        "$release" /dev/null "$mirror" > "$folder/mmdebstrap.log" 2>&1 ||
        { tail -n 30 "$folder/mmdebstrap.log"; return 1; }
}

# lintian and blhc of the release, in a chroot of it made for them and removed after use.
release_checks() {
    local checks=$out/checks files tags unexpected
    mkdir "$checks"
    files=("$out/source/$dsc" "$out/source/marketday_$upstream.orig.tar.gz"
           "$out/source/marketday_$version.debian.tar.xz" "$out"/sbuild/*.deb
           "$out"/sbuild/*.buildinfo "$out/sbuild/marketday_${version}_$arch.changes")
    cp "${files[@]}" "$checks/"
    cp "$(realpath "$out/sbuild/marketday_${version}_$arch.build")" "$checks/build.log"
    cat > "$checks/run.sh" << EOF
cd /checks
lintian --version > lintian.out
lintian --allow-root -I -E --pedantic $dsc marketday_${version}_$arch.changes *.deb \
    >> lintian.out 2>&1
echo "lintian status \$?" >> lintian.out
blhc build.log > blhc.out 2>&1
echo "blhc status \$?" >> blhc.out
EOF
    in_fresh_chroot "$checks" checks "lintian.out blhc.out" --variant=apt --mode=unshare \
        --include=lintian,blhc
    echo "-- $(head -n 1 "$checks/lintian.out"), -I -E --pedantic:"
    tags=$(grep -E '^[A-Z]: ' "$checks/lintian.out" || true)
    echo "${tags:-no tag}"
    # A tag line: "X: PACKAGE[ TYPE]: TAG [CONTEXT]".
    unexpected=$(grep -v -E "^[A-Z]: [^:]+: ($(IFS='|'; echo "${allowed[*]}"))( |\$)" \
        <<< "$tags" || true)
    if [ -n "$unexpected" ]; then
        echo "lintian shows tags beyond ${allowed[*]}:"
        echo "$unexpected"
        return 1
    fi
    echo "-- blhc (without --all) on the build log:"
    cat "$checks/blhc.out"
    grep -qx 'blhc status 0' "$checks/blhc.out"
}

as_installed() {
    # mmdebstrap leaves the chroot without package lists.
    autopkgtest --output-dir "$out/autopkgtest" --setup-commands='apt-get update' \
        "$out/sbuild/marketday_${version}_$arch.deb" "$out/source/$dsc" -- \
        unshare --release "$release" --arch "$arch" --tarball "$chroot" \
        > "$out/autopkgtest.log" 2>&1 || { tail -n 60 "$out/autopkgtest.log"; return 1; }
    cat "$out/autopkgtest/summary"
}

install_and_purge() {
    local ignore=()
    mkdir "$out/root"
    tar -C "$out/root" -xf "$chroot"
    # debconf since 1.5.80 (trixie) keeps a folder tmp.ci in /var/cache/debconf, which
    # bookworm's piuparts, the one this machine has, does not know and would report as left
    # behind.
    [ "$release" = bookworm ] || ignore=(--ignore=/var/cache/debconf/tmp.ci/)
    piuparts --existing-chroot="$out/root" -d "$release" -m "$mirror" "${ignore[@]}" \
        "$out/sbuild/marketday_${version}_$arch.deb" > "$out/piuparts.log" 2>&1 ||
        { tail -n 60 "$out/piuparts.log"; return 1; }
    grep -o 'PASS: .*' "$out/piuparts.log"
}

# reprotest builds the source package twice in a fresh chroot of unstable, where Debian tests
# reproducibility, the second time with every variation it has (+all): environment, build
# path, kernel, ASLR, number of CPUs, time, user and group, file ordering, domain and host
# name, home, locales, PATH, time zone and umask. (bookworm's reprotest 0.7.23 cannot combine
# the user and the domain variations: its sudo -h localhost fails under sudo 1.9.13.) The
# chroot is made in root mode, since file ordering needs FUSE and user_group a second user,
# and is removed with the run. Both builds skip the tests (nocheck), which the sbuild step ran:
# what is compared is the packages' bytes, and under the varied user the tests on a
# pseudo-terminal see nothing of it in this chroot.
reproducible() {
    local work=$out/reprotest
    mkdir "$work"
    cp "$out/source/$dsc" "$out/source/marketday_$upstream.orig.tar.gz" \
        "$out/source/marketday_$version.debian.tar.xz" "$work/"
    cat > "$work/run.sh" << EOF
cd /reprotest
[ -c /dev/fuse ] || mknod -m 666 /dev/fuse c 10 229
[ -e /etc/mtab ] || ln -s ../proc/self/mounts /etc/mtab
# sudo, which the user and domain variations go through, must resolve localhost and this
# host's name; the chroot's /etc/hosts names neither.
printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "\$(hostname)" >> /etc/hosts
useradd --create-home builduser
DEB_BUILD_OPTIONS=nocheck reprotest --variations=+all \
    --vary=user_group.available+=builduser:builduser --vary=domain_host.use_sudo=1 \
    --no-diffoscope $dsc -- null > reprotest.out 2>&1
echo "reprotest status \$?" >> reprotest.out
EOF
    in_fresh_chroot "$work" reprotest reprotest.out --variant=buildd --mode=root \
        --include=reprotest,faketime,disorderfs,sudo,locales-all,fakeroot \
        --include=debhelper,cmake,libgtest-dev,rlwrap,strace,tmux
    grep -E 'WARNING|IGNORING|Reproduction|differences|^[0-9a-f]{64} |status' "$work/reprotest.out"
    grep -qx 'reprotest status 0' "$work/reprotest.out"
}

cross_arm64() {
    mkdir "$out/cross"
    cd "$out/cross"
    dpkg-source -x "$out/source/$dsc" marketday > /dev/null 2>&1
    cd marketday
    dpkg-buildpackage -a arm64 -Pcross,nocheck -us -uc -b > ../build.log 2>&1 ||
        { tail -n 60 ../build.log; return 1; }
    # nocheck: no test ran, and the build did not look for GoogleTest.
    if grep -E 'Test command|tests passed' ../build.log; then
        echo "the nocheck build ran tests"
        return 1
    fi
    grep -q -- '-DMARKETDAY_TESTS=OFF' ../build.log
    ! grep -q '^GTest_DIR' obj-*/CMakeCache.txt ||
        { echo "the nocheck build looked for GoogleTest"; return 1; }
    cd ..
    dpkg-deb -x marketday_"${version}"_arm64.deb root
    dpkg-deb -f marketday_"${version}"_arm64.deb Package Architecture Depends
    file -b root/usr/bin/marketday | cut -d, -f 1-2,4-5
    MARKETDAY_EMULATOR="qemu-aarch64 -L /usr/aarch64-linux-gnu" \
        bash marketday/tests/examples.sh root/usr/bin/marketday \
        root/usr/share/doc/marketday/examples
}

# A binNMU: the same source rebuilt with a changelog entry that sbuild adds (+b1).
binnmu() {
    sbuild_into "$out/binnmu" "$out/source/$dsc" --binNMU=1 \
        --make-binNMU="Rebuild to show that a binNMU builds." \
        --maintainer="marketday CI <ci@marketday.example>"
}

# An NMU: a new source version by someone other than the maintainer, as dch --nmu makes it.
nmu() {
    mkdir "$out/nmu-source"
    cd "$out/nmu-source"
    dpkg-source -x "$out/source/$dsc" marketday > /dev/null 2>&1
    (cd marketday && DEBFULLNAME="marketday CI" DEBEMAIL=ci@marketday.example \
        dch --nmu --distribution unstable "Non-maintainer upload to show that an NMU builds.")
    dpkg-source -b marketday > /dev/null
    head -n 1 marketday/debian/changelog
    sbuild_into "$out/nmu" "$out/nmu-source/$(cd "$out/nmu-source" && ls marketday_*.dsc)"
}

remove_chroots() {
    rm -rf "$out/root" "$chroot"
}

rm -rf "$out"
mkdir -p "$out"
trap remove_chroots EXIT
started=$SECONDS
echo "marketday $version on $release, $arch, in $out"
step "free disk space" free_space
step "source package from git archive of HEAD" source_package
step "clean $release chroot made by mmdebstrap" make_chroot
step "sbuild in that chroot, with every test" build
step "$release's lintian and blhc" release_checks
step "autopkgtest in the $release chroot" as_installed
step "piuparts: install and purge in the $release chroot" install_and_purge
if [ "$release" = bookworm ]; then
    step "cross build for arm64, its example days under qemu-aarch64" cross_arm64
fi
if [ "$release" = unstable ]; then
    step "binNMU: sbuild --binNMU=1" binnmu
    step "NMU: dch --nmu, then sbuild" nmu
    step "reprotest --variations=+all in an unstable chroot" reproducible
fi
echo
echo "== $release: every step passed, $((SECONDS - started)) s"
printf '%s\n' "${summary[@]}"
