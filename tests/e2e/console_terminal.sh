#!/usr/bin/env bash
# The console in a real terminal (tmux): the "-- More --" prompt waits for one
# key, an arrow key counts as one key, and Ctrl-C at the prompt ends the
# program with the terminal left sane.
source "$(dirname "$0")/lib.sh" "$1"
if ! command -v tmux >/dev/null; then
    echo "tmux is not installed"
    exit 1
fi
make_scratch
for i in $(seq -w 1 80); do : > "$SCRATCH/f$i.txt"; done

SOCKET="vtest$$"
tmx() { tmux -L "$SOCKET" "$@"; }
trap 'tmx kill-server 2>/dev/null; _cleanup' EXIT
[ -n "$DEBUG_SCREEN" ] && trap 'screen; tmx kill-server; _cleanup' EXIT
screen() { tmx capture-pane -p -t t; }
# Waits until the screen shows text (up to 10 seconds).
wait_for() {
    local i
    for i in $(seq 1 100); do
        screen | grep -qF -- "$1" && return 0
        sleep 0.1
    done
    return 1
}

tmx new-session -d -s t -x 80 -y 25 "env -i PATH=/usr/bin:/bin TERM=xterm TZ=UTC bash --norc --noprofile"
sleep 0.3
tmx send-keys -t t "cd '$SCRATCH' && DOSDRIVE_C='$SCRATCH' '$VLST' /size" Enter

check "first prompt after 24 lines" wait_for "-- More --"
check "the 21st file is on the first page" wait_for "f21.txt"
sleep 0.5
check "the prompt waits for a key" bash -c "! tmux -L '$SOCKET' capture-pane -p -t t | grep -qF f22.txt"

tmx send-keys -t t Up
check "one page after the arrow key" wait_for "f45.txt"
sleep 0.5
check "an arrow key is one key" bash -c "! tmux -L '$SOCKET' capture-pane -p -t t | grep -qF f46.txt"
check "no part of the escape sequence is echoed" bash -c "! tmux -L '$SOCKET' capture-pane -p -t t | grep -qE '\\[A|\\^\\['"

tmx send-keys -t t C-c
sleep 0.3
tmx send-keys -t t 'echo "last=$?"' Enter
check "Ctrl-C ends the program as an interrupt" wait_for "last=130"
tmx send-keys -t t "stty -a > '$SCRATCH/stty.txt'; echo done-stty" Enter
wait_for "done-stty" >/dev/null
check "terminal back in canonical mode" grep -qE '(^| )icanon( |$)' "$SCRATCH/stty.txt"
check "terminal echoes again" grep -qE '(^| )echo( |$)' "$SCRATCH/stty.txt"
check "signals work again" grep -qE '(^| )isig( |$)' "$SCRATCH/stty.txt"
finish
