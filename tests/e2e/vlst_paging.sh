#!/usr/bin/env bash
# vlst end to end: the "-- More --" pause. It happens only in a terminal
# where a key can be read: into a file or a pipe the listing goes whole,
# without a wait and without a byte of the prompt. In a terminal a page is
# the screen's rows less one, and a line counts as the rows it wraps to.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/vlst_helpers.bash"
source "$(dirname "$0")/terminal.bash"

make_scratch
cd "$SCRATCH" || exit 1
for i in $(seq 10 39); do filled 1 "F$i.TXT"; done   # 30 files
CLUSTER=$(stat -f -c %S "$SCRATCH")
OUT=$(mktemp -d "${TMPDIR:-/tmp}/vtest-out.XXXXXX")
_SCRATCHES+=("$OUT")

rows() { local i; for i in $(seq "$1" "$2"); do printf 'f%s.txt%16s\n' "$i" 1; done; }
HEAD=$'\nDirectory C:\\\n\n'
TAIL=$'\nTotal of 30 files, 30 bytes, '"$(group $((30 * CLUSTER))) allocated."$'\n'
ALL="$HEAD$(rows 10 39)"$'\n'"$TAIL"

# ------------------------------------------------------------------ no terminal

# The free-space line is left out of the comparison (the host disk changes).
vlst_head() { "$VLST" "$@" | sed '$d'; }
expect "into a pipe: the whole listing, no prompt" 0 "$ALL" -- vlst_head /size
expect "/pause into a pipe does not pause either" 0 "$ALL" -- vlst_head /size /pause
expect_input "keys on standard input are not read by a pause" "xyz" 0 "$ALL" -- vlst_head /size

# Standard input stays open and silent: a run that waited for a key would
# hang until the writer gives up after 20 seconds.
fifo="$OUT/keys"
mkfifo "$fifo"
( exec sleep 20 ) > "$fifo" &
writer=$!
start=$(date +%s%N)
timeout 15 "$VLST" /size < "$fifo" > "$OUT/list.txt"
status=$?
end=$(date +%s%N)
kill "$writer" 2>/dev/null
check "into a file with a silent keyboard: ends at once, status 0" \
    test "$status" = 0 -a $(( (end - start) / 1000000 )) -lt 5000
check "the file holds the listing only" cmp -s <(sed '$d' "$OUT/list.txt") <(printf '%s' "$ALL")

# ------------------------------------------------------------------ in a terminal

for i in $(seq 40 99); do filled 1 "F$i.TXT"; done   # now F10 to F99: 90 files

start_terminal 80 25
type_line "'$VLST' /size > '$OUT/f'; echo \"rc=\$?\""
check "vlst /size > f in a terminal ends without a key" wait_for "rc=0"
check "f holds no pager bytes" bash -c "! grep -q -e '-- More --' -e \$'\\r' '$OUT/f'"
check "f is the listing of /nopause" \
    cmp -s <(sed '$d' "$OUT/f") <("$VLST" /size /nopause < /dev/null | sed '$d')

type_line "clear; '$VLST' /size | less; echo \"st=\${PIPESTATUS[*]}\""
check "less shows the listing" wait_for "f30.txt"
check "vlst does not pause in front of less" bash -c "! tmux -L '$SOCKET' capture-pane -p -t t | grep -qF -- '-- More --'"
tmx send-keys -t t q
check "less alone read the key; both end with status 0" wait_for "st=0 0"

type_line "clear; '$VLST' /size"
check "80x25: a prompt" wait_for "-- More --"
check "80x25: the heading and 21 rows make the first page" wait_for "f30.txt"
check "80x25: the 22nd row waits" stays_off_screen "f31.txt"
key_when_raw "-- More --" x
check "80x25: any key shows the next page" wait_for "f54.txt"
tmx send-keys -t t C-c
sleep 0.3

start_terminal 80 50
type_line "'$VLST' /size"
check "80x50: a prompt" wait_for "-- More --"
check "80x50: 49 lines make the first page" wait_for "f55.txt"
check "80x50: the 47th row waits" stays_off_screen "f56.txt"
tmx send-keys -t t C-c
sleep 0.3

# /full lines are wider than 50 columns: each takes two rows, so the first
# page is the heading and 10 entries and the first half of the 11th.
start_terminal 50 25
type_line "'$VLST' /full"
check "50 columns: a prompt" wait_for "-- More --"
check "50 columns: the heading is still on the screen" wait_for 'Directory C:\'
check "50 columns: the 10th entry is on the first page" wait_for "f19.txt"
check "50 columns: the 12th entry waits" stays_off_screen "f21.txt"
tmx send-keys -t t C-c
sleep 0.3

# Standard input is a pipe: the pause reads its key from the terminal.
start_terminal 80 25
type_line "printf 'xxxx' | '$VLST' /size; echo \"rc=\$?\""
check "input from a pipe: the pause still comes" wait_for "-- More --"
check "input from a pipe: the pipe's bytes are no keys" stays_off_screen "f54.txt"
key_when_raw "-- More --" Space
check "input from a pipe: the terminal's key goes on" wait_for "f54.txt"
# Each later key waits for its pause: keys typed ahead of a pause are dropped.
check "input from a pipe: the third page's pause" key_when_raw "f54.txt" Space
check "input from a pipe: the last page's pause" key_when_raw "f78.txt" Space
check "input from a pipe: the listing ends" wait_for "rc=0"

finish
