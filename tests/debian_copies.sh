#!/usr/bin/env bash
# The Debian package copies facts whose home is upstream, since dpkg-source and dpkg-gencontrol
# read them from debian/: each copy must agree with its home. Arguments: the source tree and
# the project's version (project() in CMakeLists.txt). Skips where debian/ is absent, as in the
# release tarball.
#   version           debian/changelog's latest upstream version     project()
#   maintainer        debian/control, debian/changelog's latest entry  packaging/package.txt
#   description       debian/control                                  packaging/package.txt
#   release date      the date of debian/changelog's VERSION-1 entry  the manual page's .Dd
#   copyright, licence  debian/copyright                              LICENSE
set -u
top=$1 version=$2
debian=$top/debian
if [ ! -d "$debian" ]; then
    echo "skipped: no debian/ in $top"
    exit 77
fi

# field FILE NAME: the value of the first field NAME of a control-style FILE, with its
# continuation lines.
field() {
    awk -v name="$2" '
        found && /^[ \t]/ { print; next }
        found { exit }
        index($0, name ": ") == 1 { found = 1; print substr($0, length(name) + 3) }' "$1"
}
# Each changelog entry's version and trailer ("NAME <address>" and the date), one a line:
# VERSION<TAB>NAME<TAB>DATE.
entries() {
    awk -F '  ' '/^marketday \(/ { v = $0; sub(/^[^(]*\(/, "", v); sub(/\).*/, "", v) }
        /^ -- / { sub(/^ -- /, "", $1); print v "\t" $1 "\t" $2 }' "$debian/changelog"
}
latest=$(entries | head -n 1)
first_revision=$(entries | awk -F '\t' -v v="$version-1" '$1 == v')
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

same "the version of debian/changelog" "$version" "$(cut -f 1 <<< "$latest" | sed 's/-[^-]*$//')"
same "debian/control's Maintainer" "$(field "$top/packaging/package.txt" Maintainer)" \
    "$(field "$debian/control" Maintainer)"
same "the maintainer of debian/changelog's latest entry" \
    "$(field "$top/packaging/package.txt" Maintainer)" "$(cut -f 2 <<< "$latest")"
same "debian/control's Description" "$(field "$top/packaging/package.txt" Description)" \
    "$(field "$debian/control" Description)"
# day DATE: the day of DATE, or DATE itself when it is none (an empty one would be today).
day() { { [ -n "$1" ] && date -u -d "$1" +%F 2> /dev/null; } || echo "no date: '$1'"; }
same "the date of debian/changelog's $version-1 entry" \
    "$(day "$(sed -n 's/^\.Dd //p' "$top/man/marketday.1.in")")" \
    "$(day "${first_revision:+$(cut -f 3 <<< "$first_revision")}")"
same "debian/copyright's holder" "$(sed -n 's/^Copyright //p' "$top/LICENSE")" \
    "$(field "$debian/copyright" Copyright)"
same "debian/copyright's licence" "$(licence)" "$(copied_licence)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
