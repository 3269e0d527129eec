#!/bin/sh
# Writes console_widths.h, the table of how a terminal shows each character and how many
# columns it gives it, to standard output. It reads Unicode's data files from the folder named
# (Debian's unicode-data package puts them in /usr/share/unicode, the default).
#   sh src/console_widths.sh > src/console_widths.h
# The rules, each before the ones after it:
# - a variation selector (Variation_Selector in PropList.txt) is a selector: shown as it is in
#   0 columns right after a character it can modify, escaped anywhere else;
# - the program shows as its escape every character that a terminal would act on or draw as
#   nothing: a control (general category Cc; C0 controls and DEL go to caret notation before
#   the program looks here), a format character (Cf) or a Default_Ignorable_Code_Point
#   (DerivedCoreProperties.txt) but the joiners U+200C and U+200D, U+2028 and U+2029, and
#   every code point that is unassigned (not in UnicodeData.txt), noncharacters among them;
# - a combining mark (Mn, Me), the two joiners and the Hangul medial vowels and final
#   consonants (V and T in HangulSyllableType.txt) take 0 columns;
# - an assigned character whose East Asian Width is W or F takes 2, and so does an unassigned
#   code point that Unicode keeps for future emoji (Extended_Pictographic in
#   emoji/emoji-data.txt) or ideographs (Wide by default in extracted/DerivedEastAsianWidth.txt).
# Every other character takes 1 column. The space separators (Zs) are listed apart: a
# selector after one has nothing to modify, and the vendor file names those but U+0020. So are
# the decimal digits (Nd), by the first of each run of ten, for the vendor file to name those
# of other scripts than 0 to 9.
set -eu
data=${1:-/usr/share/unicode}
version=$(sed -n '1s/^# EastAsianWidth-\(.*\)\.txt$/\1/p' "$data/EastAsianWidth.txt")
[ -n "$version" ] || { echo "$0: $data/EastAsianWidth.txt names no version" >&2; exit 1; }
year=$(sed -n 's/^# © \([0-9]*\) Unicode.*/\1/p' "$data/EastAsianWidth.txt")
[ -n "$year" ] || { echo "$0: $data/EastAsianWidth.txt names no copyright year" >&2; exit 1; }

awk -v version="$version" -v year="$year" '
function hex(text,   i, n) {
    n = 0
    text = toupper(text)
    for (i = 1; i <= length(text); i++)
        n = n * 16 + index("0123456789ABCDEF", substr(text, i, 1)) - 1
    return n
}

# Gives `c` the kind `what` unless it has one that comes first.
function mark(c, what) {
    if (!(c in kind) || rank[what] > rank[kind[c]]) kind[c] = what
}

BEGIN {
    rank["wide"] = 1; rank["zero_width"] = 2; rank["escaped"] = 3; rank["selector"] = 4
}

FNR == 1 {
    file = FILENAME
    sub(/.*\//, "", file)
}

# UnicodeData.txt: one code point a line, or a range as a First line and a Last line.
file == "UnicodeData.txt" {
    split($0, field, ";")
    code = hex(field[1])
    if (field[2] ~ /, First>$/) { first = code; next }
    for (c = field[2] ~ /, Last>$/ ? first : code; c <= code; c++) assigned[c] = 1
    if (field[3] == "Mn" || field[3] == "Me") mark(code, "zero_width")
    if (field[3] == "Cc" || field[3] == "Cf") mark(code, "escaped")
    if (field[3] == "Zs") spaces[++space_count] = code
    if (field[3] == "Nd" && field[7] == "0") zeros[++zero_count] = code
    next
}

# The other files: a code point or a range FIRST..LAST, a semicolon, the value, a comment.
# DerivedEastAsianWidth.txt gives the widths of unassigned code points in "@missing" comments.
file == "DerivedEastAsianWidth.txt" && /^# @missing: / { sub(/^# @missing: /, "") }
/^#/ || !/;/ { next }
{
    line = $0
    sub(/#.*/, "", line)
    split(line, field, ";")
    gsub(/[ \t]/, "", field[1])
    gsub(/[ \t]/, "", field[2])
    count = split(field[1], ends, /\.\./)
    from = hex(ends[1])
    to = hex(ends[count])
    value = field[2]
}
file == "EastAsianWidth.txt" && (value == "W" || value == "F") {
    for (c = from; c <= to; c++) if (c in assigned) mark(c, "wide")
}
file == "DerivedEastAsianWidth.txt" && value == "Wide" ||
file == "emoji-data.txt" && value == "Extended_Pictographic" {
    for (c = from; c <= to; c++) if (!(c in assigned)) mark(c, "wide")
}
file == "DerivedCoreProperties.txt" && value == "Default_Ignorable_Code_Point" {
    for (c = from; c <= to; c++) mark(c, "escaped")
}
file == "HangulSyllableType.txt" && (value == "V" || value == "T") {
    for (c = from; c <= to; c++) mark(c, "zero_width")
}
file == "PropList.txt" && value == "Variation_Selector" {
    for (c = from; c <= to; c++) mark(c, "selector")
}

function add(from, to, what) {
    if (ranges > 0 && what == last_kind && from == last_to + 1) {
        last_to = to
        return
    }
    if (ranges > 0) emit()
    ranges++
    last_from = from
    last_to = to
    last_kind = what
}

# Prints the array `name` of the first `count` code points of `codes`, eight a line.
function emit_code_points(name, codes, count,   i) {
    print "constexpr std::array<char32_t, " count "> " name "{"
    for (i = 1; i <= count; i++)
        printf "%s0x%05x,%s", i % 8 == 1 ? "    " : " ", codes[i], i % 8 == 0 || i == count ? "\n" : ""
    print "};"
}

function emit() {
    lines = lines sprintf("    {0x%05x, 0x%05x, char_kind::%s},\n", last_from, last_to, last_kind)
}

END {
    kind[8204] = kind[8205] = "zero_width"  # U+200C and U+200D
    kind[8232] = kind[8233] = "escaped"     # U+2028 and U+2029
    for (c = 0; c <= 1114111; c++)
        if (c in kind) add(c, c, kind[c])
        else if (!(c in assigned)) add(c, c, "escaped")
    emit()
    print "// Generated by src/console_widths.sh from the data files of Unicode " version ";"
    print "// do not edit. Run it again for a newer Unicode."
    print "// Derived from the Unicode Character Database: © " year " Unicode, Inc., under the"
    print "// Unicode-DFS-2016 licence (https://www.unicode.org/license.txt)."
    print "#ifndef MARKETDAY_CONSOLE_WIDTHS_H"
    print "#define MARKETDAY_CONSOLE_WIDTHS_H"
    print ""
    print "#include <array>"
    print "#include <cstdint>"
    print "#include <string_view>"
    print ""
    print "/// The version of Unicode whose characters the table sorts."
    print "constexpr std::string_view UNICODE_VERSION = \"" version "\";"
    print ""
    print "/// How a terminal shows a character that takes other than 1 column, or that the program"
    print "/// escapes: a format, default-ignorable or unassigned one would act on the line, or"
    print "/// hide in it. A variation selector is shown in 0 columns after a character it can"
    print "/// modify, and escaped elsewhere."
    print "enum class char_kind : std::uint8_t { zero_width, wide, escaped, selector };"
    print ""
    print "/// The code points first to last, all of one kind."
    print "struct char_range {"
    print "    char32_t first;"
    print "    char32_t last;"
    print "    char_kind kind;"
    print "};"
    print ""
    print "/// Every character of a kind, in ranges in increasing order; every other takes 1 column."
    print "// clang-format off"
    print "constexpr std::array<char_range, " ranges "> CHAR_RANGES{{"
    printf "%s", lines
    print "}};"
    print ""
    print "/// The space separators (general category Zs): a selector after one modifies nothing."
    emit_code_points("SPACES", spaces, space_count)
    print ""
    print "/// The first of each run of ten decimal digits (general category Nd), whose digits 0 to 9"
    print "/// follow it in turn: those of every script, 0 to 9 themselves first."
    emit_code_points("DIGIT_ZEROS", zeros, zero_count)
    print "// clang-format on"
    print ""
    print "#endif"
}
' "$data/UnicodeData.txt" "$data/EastAsianWidth.txt" "$data/extracted/DerivedEastAsianWidth.txt" \
    "$data/emoji/emoji-data.txt" "$data/DerivedCoreProperties.txt" "$data/HangulSyllableType.txt" \
    "$data/PropList.txt"
