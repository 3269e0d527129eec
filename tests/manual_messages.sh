#!/usr/bin/env bash
# The manual page against the program: every "marketday:" message that the code can say
# stands in the manual page, in one place, and every one that the manual page gives is the
# code's; its SYNOPSIS gives the forms of the usage that --help starts with, and its OPTIONS
# the options that --help lists. So a message, a form or an option cannot change in the code (and in the
# tests) while the manual page still tells the old one. The marketday named as the first
# argument is run for its --help.
set -u
. "$(dirname "$0")/program.sh"
source_dir=$(dirname "$0")/..
manual=$source_dir/man/marketday.1.in
export LC_ALL=C

# The string literals of the C++ sources, one a line, those written one after another joined
# into one, as the compiler joins them; comments and character literals are passed over. Only
# the escapes a message uses are read: \n is dropped, \" and \\ are their character.
string_literals() {
    awk '
    function flush() { if (pending) print text; pending = 0; text = "" }
    {
        line = $0
        for (at = 1; at <= length(line); at++) {
            c = substr(line, at, 1)
            if (!quoted && substr(line, at, 2) == "//") break
            if (!quoted && c == "\047") {
                at += substr(line, at + 1, 1) == "\\" ? 3 : 2
                continue
            }
            if (quoted && c == "\\") {
                next_c = substr(line, ++at, 1)
                if (next_c != "n") text = text next_c
                continue
            }
            if (c == "\"") { quoted = !quoted; pending = 1; continue }
            if (quoted) text = text c
            else if (c !~ /[ \t]/) flush()
        }
    }
    END { flush() }' "$@"
}

# Each "marketday:" message as an extended regular expression of the whole message, its %s
# and %d standing for a word: the manual page names each part that a message fills in by a
# word of its own.
code_patterns() {
    string_literals "$source_dir"/src/*.cpp | grep '^marketday: ' |
        sed -e 's/[][\\.^$*+?(){}|]/\\&/g' -e 's/%[sd]/[^ ]+/g' -e 's/^/^/' -e 's/$/$/' | sort -u
}

# Each "marketday:" message that a Dq of the manual page quotes, as a reader sees it: Ar NAME
# as NAME, Ns joining two words, No dropped, \(aq as a quote; a delimiter alone (. , ; :)
# that ends the line's words is mdoc's, after the closing quote.
manual_messages() {
    awk '
    function literal(word) {
        gsub(/\\\(aq/, "\047", word)
        gsub(/\\&/, "", word)
        gsub(/\\-/, "-", word)
        return word
    }
    /Dq marketday: / {
        count = split(substr($0, index($0, "Dq marketday: ") + 3), word, " ")
        while (count > 0 && word[count] ~ /^[.,;:)]$/) count--
        text = ""
        joined = 1
        for (at = 1; at <= count; at++) {
            if (word[at] == "Ns") { joined = 1; continue }
            if (word[at] == "No" || word[at] == "Ar") continue
            text = text (joined ? "" : " ") literal(word[at])
            joined = 0
        }
        print text
    }' "$manual"
}

code_patterns > "$work/patterns"
manual_messages > "$work/messages"
expect "marketday: messages found in the code" yes "$([ -s "$work/patterns" ] && echo yes)"
expect "marketday: messages found in the manual page" yes "$([ -s "$work/messages" ] && echo yes)"
verdict "the code and the manual page hold marketday: messages"

missing= repeated=
while IFS= read -r pattern; do
    case $(grep -Ec -e "$pattern" "$work/messages") in
        0) missing+=$pattern$'\n' ;;
        1) ;;
        *) repeated+=$pattern$'\n' ;;
    esac
done < "$work/patterns"
expect "marketday: messages of the code that the manual page does not give" "" "$missing"
expect "marketday: messages of the code that the manual page gives more than once" "" "$repeated"
verdict "every marketday: message of the code stands in the manual page, once"

expect "marketday: messages of the manual page that the code does not say" "" \
    "$(grep -Evx -f "$work/patterns" "$work/messages")"
verdict "every marketday: message of the manual page is the code's"

# The forms of a command line, one a line, as "marketday" and its words: those of --help's
# usage (each of its alternatives, split at " | ", a form of its own), or those of SYNOPSIS
# (.Nm starts a form; Fl -x is --x, Op X is [X], Ar file is FILE).
help=$("$marketday" --help)
usage_forms() {
    awk '/^(Usage:|  or:) / {
        sub(/^(Usage:|  or:) +marketday /, "")
        count = split($0, alternative, / \| /)
        for (at = 1; at <= count; at++)
            print "marketday " alternative[at]
    }' <<< "$help" | sort
}
manual_words() {  # the words of an mdoc line, Fl, Op and Ar read as a reader sees them
    awk '{
        out = ""
        for (at = 1; at <= NF; at++) {
            if ($at == "Fl") { flag = 1; continue }
            if ($at == "Op") { open = 1; continue }
            word = $at == "Ar" ? toupper($(++at)) : flag && $at ~ /^-/ ? "-" $at : $at
            if ($at == "|") flag = 1
            else flag = 0
            out = out (out == "" ? "" : " ") (open ? "[" word "]" : word)
            open = 0
        }
        print out
    }'
}
synopsis_forms() {
    awk '/^\.Sh / { inside = $0 == ".Sh SYNOPSIS"; next }
        inside && $0 == ".Nm" { if (form != "") print form; form = "marketday"; next }
        inside { form = form " " substr($0, 2) }
        END { if (form != "") print form }' "$manual" |
        sed 's/^marketday //' | manual_words | tr -s ' ' |
        awk '{ count = split($0, alternative, / \| /)
            for (at = 1; at <= count; at++) print "marketday " alternative[at] }' | sort
}
expect "the forms of --help's usage (-) against the manual page's SYNOPSIS (+)" \
    "$(usage_forms)" "$(synopsis_forms)"
verdict "the manual page's SYNOPSIS gives the usage that --help prints"

# The options, one a line with the argument each takes: those that --help lists (a line that
# starts with two spaces and a dash), and the items of the manual page's OPTIONS, each up to
# its first comma.
help_options() {
    awk '/^  -/ { sub(/^  /, ""); sub(/  .*/, ""); print }' <<< "$help" | sort
}
manual_options() {
    awk '/^\.Sh / { inside = $0 == ".Sh OPTIONS"; next }
        inside && /^\.It Fl / { sub(/^\.It /, ""); sub(/ ,.*/, ""); print }' "$manual" |
        manual_words | sort
}
expect "the options --help lists (-) against the manual page's OPTIONS (+)" \
    "$(help_options)" "$(manual_options)"
verdict "the manual page's OPTIONS are those that --help lists"

# The options the program answers, by the names in its table of options, against those --help
# lists (but --, which ends them): an option added to the table is added to the help too, and
# so, by the check above, to the manual page.
table_options() {
    grep -o 'option{"--[a-z-]*"' "$source_dir/src/main.cpp" | sed 's/^option{"//; s/"$//' | sort
}
expect "the options of main.cpp's table (-) against those --help lists (+)" \
    "$(table_options)" "$(help_options | sed 's/ .*//' | grep -vx -- -- | sort)"
verdict "every option the program answers is in --help and the manual page"
finish
