# Helpers of the end-to-end scripts that run the tools in a real terminal
# (tmux). Sourced after lib.sh:
#
#   start_terminal 80 25                   # a fresh shell in an 80x25 terminal
#   type_line "cd '$SCRATCH'"              # types a command and Enter
#   wait_for "-- More --"                  # until the screen shows it (10 s)
#   stays_off_screen "f47.txt"             # half a second later it is still not shown
#   tmx send-keys -t t Escape              # any key tmux knows
if ! command -v tmux >/dev/null; then
    echo "tmux is not installed"
    exit $SKIP
fi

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

# Passes when text is not on the screen, half a second after the call.
stays_off_screen() {
    sleep 0.5
    ! screen | grep -qF -- "$1"
}

# A shell with nothing of the caller's environment but the drive mapping of
# $SCRATCH as C:, in a terminal of COLUMNS x ROWS, in $SCRATCH.
# Each terminal gets a server of its own: a server being killed may still
# accept a new session and take it along.
TERMINALS=0
start_terminal() {
    tmx kill-server 2>/dev/null
    TERMINALS=$((TERMINALS + 1))
    SOCKET="vtest$$-$TERMINALS"
    tmx new-session -d -s t -x "$1" -y "$2" \
        "env -i PATH=/usr/bin:/bin TERM=xterm TZ=UTC DOSDRIVE_C='$SCRATCH' bash --norc --noprofile"
    sleep 0.3
    tmx send-keys -t t "PS1='\$ '; cd '$SCRATCH'; clear" Enter
    sleep 0.3
}

type_line() { tmx send-keys -t t "$1" Enter; }

# Types KEY once the screen shows TEXT and the program reads a key: the
# terminal is in raw mode then. A key typed before the question or pause is
# dropped with what was typed ahead of it, on purpose: no blind answer.
key_when_raw() {  # TEXT KEY
    wait_for "$1" || return 1
    local tty i
    tty=$(tmx display -p -t t '#{pane_tty}')
    for i in $(seq 1 100); do
        if stty -F "$tty" -a | grep -q -- '-icanon'; then
            tmx send-keys -t t "$2"
            return 0
        fi
        sleep 0.05
    done
    return 1
}
