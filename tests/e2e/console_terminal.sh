#!/usr/bin/env bash
# The console in a real terminal (tmux): the "-- More --" prompt waits for one
# key, an arrow key counts as one key, Ctrl-C at the prompt ends the program
# with the terminal left sane, and a control key or escape sequence at a
# question is never echoed, so the next output is intact.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/terminal.bash"
make_scratch
for i in $(seq -w 1 80); do : > "$SCRATCH/f$i.txt"; done

start_terminal 80 25
type_line "'$VLST' /size"

check "first prompt after 24 lines" wait_for "-- More --"
check "the 21st file is on the first page" wait_for "f21.txt"
check "the prompt waits for a key" stays_off_screen "f22.txt"

key_when_raw "-- More --" Up
check "one page after the arrow key" wait_for "f45.txt"
check "an arrow key is one key" stays_off_screen "f46.txt"
check "no part of the escape sequence is echoed" bash -c "! tmux -L '$SOCKET' capture-pane -p -t t | grep -qE '\\[A|\\^\\['"

tmx send-keys -t t C-c
sleep 0.3
type_line 'echo "last=$?"'
check "Ctrl-C ends the program as an interrupt" wait_for "last=130"
type_line "stty -a > '$SCRATCH/../stty$$.txt'; echo stty-\$((6 * 7))"
wait_for "stty-42" >/dev/null
STTY=$(cat "$SCRATCH/../stty$$.txt"); rm -f "$SCRATCH/../stty$$.txt"
check "terminal back in canonical mode" grep -qE '(^| )icanon( |$)' <<<"$STTY"
check "terminal echoes again" grep -qE '(^| )echo( |$)' <<<"$STTY"
check "signals work again" grep -qE '(^| )isig( |$)' <<<"$STTY"

# Keys at a question: nothing but the answer's own printable character is
# echoed; Escape, Ctrl-N and an arrow are "no" and leave the next line whole.
rm -f "$SCRATCH"/f*.txt
: > "$SCRATCH/B3.BAK"
for key in Escape C-n Down; do
    type_line "clear; '$VREM' '*.BAK'; echo \"rc=\$?\""
    key_when_raw "Are you sure" "$key"
    check "$key at a question is no" wait_for "rc=1"
    check "$key leaves the next line intact" bash -c "tmux -L '$SOCKET' capture-pane -p -t t | grep -qx 'rc=1'"
    check "$key echoes nothing" bash -c "tmux -L '$SOCKET' capture-pane -p -t t | grep -qxE '    Are you sure \\(Y or \\[N\\]\\)\\? ?'"
done
check "the file is still there" test -f "$SCRATCH/B3.BAK"

# Output into a file: the scope and the question still show on the screen.
LOG="$SCRATCH/../vrem-log$$"
type_line "clear; '$VREM' '*.BAK' /list=all > '$LOG'; echo \"rc=\$?\""
check "vrem '*.BAK' > log shows its scope on the screen" wait_for 'Delete  C:\*.BAK'
check "vrem '*.BAK' > log shows its question on the screen" key_when_raw "Are you sure" n
check "n into a logged run is no" wait_for "rc=1"
check "the log holds no question" bash -c "! grep -q 'Are you sure' '$LOG'"
rm -f "$LOG"

# A signal while a question waits in raw mode: the handler puts the terminal
# back, and the program ends by that signal (SIGTERM and SIGHUP after the
# drives are written back, SIGQUIT at once); the file stays. vrem runs under
# a non-interactive sh, which leaves the terminal as vrem left it (an
# interactive shell would restore its own settings after a killed job).
TTY=$(tmx display -p -t t '#{pane_tty}')
AFTER="$SCRATCH/../after$$"
RUNNER="$SCRATCH/../runner$$.sh"
printf '%s\n' "'$VREM' '*.BAK'; status=\$?; stty -a > '$AFTER.stty'; echo \"rc=\$status\"" > "$RUNNER"
for sig in TERM HUP QUIT; do
    type_line "clear; sh '$RUNNER'"
    wait_for "Are you sure" > /dev/null
    raw=no
    for _ in $(seq 1 100); do
        stty -F "$TTY" -a | grep -q -- '-icanon' && { raw=yes; break; }
        sleep 0.05
    done
    check "SIG$sig: the question waits in raw mode" test "$raw" = yes
    # Only the vrem on this terminal: other tests run vrem at the same time.
    pkill -"$sig" -x -t "${TTY#/dev/}" vrem
    check "SIG$sig ends vrem by that signal" wait_for "rc=$((128 + $(kill -l "$sig")))"
    STTY=$(cat "$AFTER.stty"); rm -f "$AFTER.stty"
    check "SIG$sig: vrem left the terminal canonical" grep -qE '(^| )icanon( |$)' <<<"$STTY"
    check "SIG$sig: vrem left the terminal echoing" grep -qE '(^| )echo( |$)' <<<"$STTY"
    check "SIG$sig: the file is still there" test -f "$SCRATCH/B3.BAK"
done
rm -f "$RUNNER"

type_line "clear; '$VREM' '*.BAK'; echo \"rc=\$?\""
key_when_raw "Are you sure" y
check "y at a question is yes" wait_for "rc=0"
check "y is echoed after the question" bash -c "tmux -L '$SOCKET' capture-pane -p -t t | grep -qx '    Are you sure (Y or \\[N\\])? y'"
check "the file went" test ! -e "$SCRATCH/B3.BAK"
finish
