# vlst end to end: the "-- More --" pause after every 24 screen lines.
source "$(dirname "$0")/lib.sh" "$1"

source "$(dirname "$0")/vlst_helpers.bash"

make_scratch
cd "$SCRATCH"
for i in $(seq 10 39); do truncate -s 1 "F$i.TXT"; done   # 30 files
CLUSTER=$(stat -f -c %S "$SCRATCH")
TOTAL=$(( $(stat -f -c %b "$SCRATCH") * CLUSTER ))

rows() { local i; for i in $(seq "$1" "$2"); do printf 'f%s.txt%16s\n' "$i" 1; done; }
PROMPT=$'-- More --\r          \r'
HEAD=$'\nDirectory C:\\\n\n'
TAIL=$'\nTotal of 30 files, 30 bytes, '"$(group $((30 * CLUSTER))) allocated."$'\n'

# The heading fills 3 lines, so the pause comes before the 22nd row; the
# free-space line is left out of the comparison (the host disk changes).
vlst_head() { "$VLST" "$@" | sed '$d'; }
expect_input "one pause after 24 lines, any key goes on" "x" 0 \
    "$HEAD$(rows 10 30)"$'\n'"$PROMPT$(rows 31 39)"$'\n'"$TAIL" -- vlst_head /size
expect_input "an extended key (E0h and its code) answers one pause" $'\xe0H' 0 \
    "$HEAD$(rows 10 30)"$'\n'"$PROMPT$(rows 31 39)"$'\n'"$TAIL" -- vlst_head /size
expect "at the end of input the pause goes on" 0 \
    "$HEAD$(rows 10 30)"$'\n'"$PROMPT$(rows 31 39)"$'\n'"$TAIL" -- vlst_head /size
expect "/nopause does not pause" 0 \
    "$HEAD$(rows 10 39)"$'\n'"$TAIL" -- vlst_head /size /nopause
expect "/pause after /nopause pauses again" 0 \
    "$HEAD$(rows 10 30)"$'\n'"$PROMPT$(rows 31 39)"$'\n'"$TAIL" -- vlst_head /size /nopause /pause

# Names in five columns fill 6 rows: no pause at all.
out=$("$VLST" < /dev/null)
check "a short listing does not pause" bash -c '! grep -q -- "-- More --" <<< "$1"' _ "$out"

# The key is read by the pause: the program waits for it. With a terminal-less
# input that stays open, the run does not end before a key is sent.
fifo="$SCRATCH/../vlst_keys_$$"
mkfifo "$fifo"
( sleep 1; printf 'k' ) > "$fifo" &
start=$(date +%s%N)
"$VLST" /size < "$fifo" > /dev/null
end=$(date +%s%N)
rm -f "$fifo"
check "the pause waits for a key" test $(( (end - start) / 1000000 )) -ge 900

finish
