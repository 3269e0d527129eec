#!/usr/bin/env bash
# The day of the marketday named as the first argument, played under `rlwrap -c` on a tmux
# terminal as a person types it, each answer once its prompt is on the screen: rlwrap gives it
# line editing. The item typed as "rie", the left arrow, then "c" reaches the day as "rice".
set -u
unset TMUX  # a server of its own, even when the tests are run inside tmux
. "$(dirname "$0")/../program.sh"
needs tmux rlwrap
cd "$work" || exit 1
printf 'stall1 mango 30 25\nstall2 rice 10 40\nstall3 mango 5 20\n' > market.txt
printf 'set -g status off\nset -g remain-on-exit on\n' > tmux.conf
socket=$work/rlwrap.socket
on_terminal() { tmux -S "$socket" "$@"; }

# answer TEXT KEYS...: once TEXT is on the screen (within seconds), types KEYS (tmux key names).
answer() {
    local text=$1
    shift
    for _ in $(seq 50); do
        if on_terminal capture-pane -p -J | grep -qF -- "$text"; then
            on_terminal send-keys "$@"
            return
        fi
        sleep 0.1
    done
    expect "on the screen" "$text" "$(on_terminal capture-pane -p -J)"
}

on_terminal -f tmux.conf new-session -d -x 80 -y 24 -c "$work" \
    "RLWRAP_HOME='$work' rlwrap -c $marketday; echo \$? > status; tmux -S '$socket' wait-for -S ended"
answer 'Enter name of input file: ' market.txt Enter
answer 'What do you want to buy? (DONE to end)' r i e Left c Enter
answer 'How many do you want to buy?' 3 Enter
answer 'You owe stall2 a total of 120 baht.' d o n e Enter
timeout 10 tmux -S "$socket" wait-for ended
on_terminal capture-pane -p -J -S 0 -E - > screen
on_terminal kill-server
expect status 0 "$(cat status 2> /dev/null)"
grep -q '^stall2 made 120 baht today ' screen ||
    expect "the report" "stall2 made 120 baht today" "$(cat screen)"
printf '%s\n' market.txt 'rie, left arrow, c' 3 done > typed
verdict "a day under rlwrap, its item edited" typed
finish
