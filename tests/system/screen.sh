#!/usr/bin/env bash
# What the marketday named as the first argument shows on a terminal, as the terminal itself
# lays it out: each day is played in tmux, in a window 51 columns wide. A line of the listing
# or the report whose left column is padded to 50 columns of what the screen shows, then one
# space, wraps just before its right column, so "Inventory" and "Remaining inventory" each
# start a row of their own; a padding one column short or long would cut or shift them.
# The same day through a pipe must give the plain bytes: names as they are, padded by bytes.
# Needs tmux (Debian package tmux).
set -u
# The script reads the bytes; tmux alone is given a UTF-8 locale, as a terminal has one.
export LC_ALL=C
unset TMUX  # a server of its own, even when the tests are run inside tmux
. "$(dirname "$0")/../program.sh"
needs tmux
printf 'set -g status off\nset -g remain-on-exit on\n' > "$work/tmux.conf"

# Plays the day typed in $work/typed with the vendor file $work/m.txt on a tmux terminal, once;
# puts the screen's rows from the count line on, as they are, in $work/rows, and the same with
# wrapped rows joined in $work/joined. Each day has a server and socket of its own: a server
# that was just told to end may still hold the socket when the next day starts.
plays=0
on_screen() {
    local socket=$work/tmux.$((plays += 1)).socket
    LC_ALL=C.UTF-8 tmux -u -S "$socket" -f "$work/tmux.conf" new-session -d -x 51 -y 100 \
        -c "$work" "$marketday < typed; tmux -S '$socket' wait-for -S ended"
    timeout 10 tmux -S "$socket" wait-for ended
    tmux -S "$socket" capture-pane -p -S 0 -E - > "$work/rows"
    tmux -S "$socket" capture-pane -p -J -S 0 -E - > "$work/joined"
    tmux -S "$socket" kill-server
}

# The rows of a capture from the count line on; the blank rows below them go with the
# trailing newlines of a command substitution.
day_rows() {
    sed -n '/^>>> Read/,$p' "$1" | sed '/^Pane is dead/d'
}

# day TITLE VENDOR-FILE TYPED [SHOWN...]: the rows from the count line on come as the lines
# on standard input say, and each SHOWN text is somewhere on the screen (a sale, say).
day() {
    local expected line left right joined piped shown
    printf '%s' "$2" > "$work/m.txt"
    printf '%s' "$3" > "$work/typed"
    expected=$(cat)
    on_screen
    expect "the rows on a terminal" "$expected" "$(day_rows "$work/rows")"
    joined=$(day_rows "$work/joined")
    for shown in "${@:4}"; do
        [[ "$joined" == *"$shown"* ]] || expect "a text on the screen" "$shown" "$joined"
    done
    # Through a pipe, each two-column line is printf's "%-50s %s" of its two texts in bytes.
    piped=$(cd "$work" && "$marketday" < typed 2> /dev/null)  # the notes are not what this checks
    while IFS= read -r line; do
        [[ "$line" =~ ^(.*(each|today))\ +((Remaining\ i|I)nventory\ .*)$ ]] || continue
        left=${BASH_REMATCH[1]} right=${BASH_REMATCH[3]}
        expect "through a pipe, a line padded by bytes" \
            "$(LC_ALL=C printf '%-50s %s' "$left" "$right")" "$line"
    done <<< "$piped"
    while IFS=' ' read -r name item _; do
        [[ "$piped" == *"$name sells $item for"* ]] ||
            expect "through a pipe, the listing as in the file" "$name sells $item for" "$piped"
    done < "$work/m.txt"
    verdict "$1" "$work/typed"
}

# scripts whose characters take 0, 1 or 2 columns
day 'every script lines up: Thai with its marks, Chinese, an emoji, a combining accent' \
    $'สมชาย ข้าว 30 25\nstall2 mango 10 40\nมะลิ ชา 5 12\n大米 米 3 2\ncafe\xcc\x81 🥭 4 9\n' \
    $'m.txt\nข้าว\n2\n米\n1\ndone\n' <<'EOF'
>>> Read 5 vendors from file m.txt
สมชาย sells ข้าว for 25 each
Inventory 30 items
stall2 sells mango for 40 each
Inventory 10 items
มะลิ sells ชา for 12 each
Inventory 5 items
大米 sells 米 for 2 each
Inventory 3 items
café sells 🥭 for 9 each
Inventory 4 items

What do you want to buy? (DONE to end) How many do
you want to buy? You owe สมชาย a total of 50 baht.
What do you want to buy? (DONE to end) How many do
you want to buy? You owe 大米 a total of 2 baht.
What do you want to buy? (DONE to end)
>>> End of day details
สมชาย made 50 baht today
Remaining inventory 28 items
stall2 made 0 baht today
Remaining inventory 10 items
มะลิ made 0 baht today
Remaining inventory 5 items
大米 made 2 baht today
Remaining inventory 2 items
café made 0 baht today
Remaining inventory 4 items
EOF

# bytes that would act on the screen, or hide there, are shown as escapes of their width
day 'bytes that are no UTF-8, a tab, controls and format characters, in every line' \
    $'a\x9b\xffb tea\xe2\x80\xae 5 10\n\xc0\xaf\tok rice\xc2\x85 3 2\nzero\xe2\x80\x8bwidth jam 1 1\n' \
    $'m.txt\ntea\xe2\x80\xae\n1\nrice\xc2\x85\n1\nrice\ndone\n' \
    'You owe a\x9b\xffb a total of 10 baht.' 'You owe \xc0\xaf^Iok a total of 2 baht.' \
    'No vendor in this market sells rice' <<'EOF'
>>> Read 3 vendors from file m.txt
a\x9b\xffb sells tea\u202e for 10 each
Inventory 5 items
\xc0\xaf^Iok sells rice\u0085 for 2 each
Inventory 3 items
zero\u200bwidth sells jam for 1 each
Inventory 1 items

What do you want to buy? (DONE to end) How many do
you want to buy? You owe a\x9b\xffb a total of 10 b
aht.
What do you want to buy? (DONE to end) How many do
you want to buy? You owe \xc0\xaf^Iok a total of 2
baht.
What do you want to buy? (DONE to end) No vendor in
 this market sells rice
What do you want to buy? (DONE to end)
>>> End of day details
a\x9b\xffb made 10 baht today
Remaining inventory 4 items
\xc0\xaf^Iok made 2 baht today
Remaining inventory 2 items
zero\u200bwidth made 0 baht today
Remaining inventory 1 items
EOF

# the screen: escapes and widths
# Characters a terminal would draw as nothing are escaped: an unassigned code point (U+0378
# after rice), a Hangul filler (U+3164), U+034F, a variation selector that starts a name. One
# after a letter or an ideograph is shown as it is in 0 columns, as are Hangul medial vowels
# and final consonants (U+D7B0, U+D7CB).
day 'characters drawn as nothing are escaped; selectors after a letter and Hangul jamo take none' \
    $'stall1 rice\xcd\xb8 5 10\n\xe3\x85\xa4nid tea\xcd\x8f 3 4\n\xef\xb8\x8fmali jam 2 6\n\xe1\x84\x80\xed\x9e\xb0\xed\x9f\x8b kimchi 1 7\n\xe1\xa0\xa0\xe1\xa0\x8b \xe8\x91\x9b\xf3\xa0\x84\x80 4 8\n' \
    $'m.txt\nrice\ndone\n' 'No vendor in this market sells rice' <<'EOF'
>>> Read 5 vendors from file m.txt
stall1 sells rice\u0378 for 10 each
Inventory 5 items
\u3164nid sells tea\u034f for 4 each
Inventory 3 items
\ufe0fmali sells jam for 6 each
Inventory 2 items
ᄀힰퟋ sells kimchi for 7 each
Inventory 1 items
ᠠ᠋ sells 葛󠄀 for 8 each
Inventory 4 items

What do you want to buy? (DONE to end) No vendor in
 this market sells rice
What do you want to buy? (DONE to end)
>>> End of day details
stall1 made 0 baht today
Remaining inventory 5 items
\u3164nid made 0 baht today
Remaining inventory 3 items
\ufe0fmali made 0 baht today
Remaining inventory 2 items
ᄀힰퟋ made 0 baht today
Remaining inventory 1 items
ᠠ᠋ made 0 baht today
Remaining inventory 4 items
EOF


finish
