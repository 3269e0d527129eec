#!/usr/bin/env bash
# The Debian package copies two facts whose home is upstream, since dpkg reads them from
# debian/: each copy must agree with its home. Arguments: the source tree and the project's
# version (project() in CMakeLists.txt). Skips where debian/ is absent, as in the release
# tarball.
#   upstream version    debian/changelog's latest entry, less epoch and revision   project()
#   copyright, licence  debian/copyright's Files: * holder and Expat text           LICENSE
# Nothing that Debian's own work changes is compared: a binNMU, an NMU, a sponsor's re-dating
# (dch -r) or a new Description leave both facts as they are. Not part of the package's build.
set -u
top=$1 version=$2
debian=$top/debian
if [ ! -d "$debian" ]; then
    echo "skipped: no debian/ in $top"
    exit 77
fi

# The upstream version of debian/changelog's latest entry: its version without an epoch
# ("1:") and without the Debian revision (from the last "-").
changelog_upstream() {
    sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$debian/changelog" | sed 's/^[0-9]*://; s/-[^-]*$//'
}
# field FILE NAME: the value of the first field NAME of a control-style FILE, with its
# continuation lines.
field() {
    awk -v name="$2" '
        found && /^[ \t]/ { print; next }
        found { exit }
        index($0, name ": ") == 1 { found = 1; print substr($0, length(name) + 3) }' "$1"
}
# The licence as LICENSE has it, from its first paragraph after the copyright line; and as
# debian/copyright's License paragraph holds it, lines unindented and " ." back to blank.
licence() { sed -n '/^Permission/,$p' "$top/LICENSE"; }
copied_licence() {
    awk '/^License: Expat$/ && seen++ { on = 1; next } on && /^ / { print; next } on { exit }' \
        "$debian/copyright" | sed 's/^ //; s/^\.$//'
}

passed=0 failed=0
# same WHAT HOME COPY
same() {
    if [ "$2" = "$3" ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    echo "FAIL: $1 differs from its home"
    diff <(echo "$2") <(echo "$3") | sed 's/^/    /'
}

same "the upstream version of debian/changelog" "$version" "$(changelog_upstream)"
same "debian/copyright's holder" "$(sed -n 's/^Copyright //p' "$top/LICENSE")" \
    "$(field "$debian/copyright" Copyright)"
same "debian/copyright's licence" "$(licence)" "$(copied_licence)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
