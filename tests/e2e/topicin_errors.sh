#!/bin/bash
# topicin: every refusal with its message and status, the run-time report of
# a failed file operation, and DOSHELP.HLP left whole in each case.
# Sanitizer build: yes (help files and command lines that are refused).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"


make_scratch; REF=$SCRATCH
[ -d "$REF" ] || exit 1
crlf "$REF/old.hlp" '@ help' 'DIR      Lists files.' 'MEM      Shows memory.'
fresh() {
    make_scratch
    cp "$REF/old.hlp" "$SCRATCH/DOSHELP.HLP"
    cd "$SCRATCH" || exit 1
}
untouched() {  # NAME: DOSHELP.HLP is the old text and no working file was made
    check "$1: DOSHELP.HLP untouched" cmp -s "$REF/old.hlp" DOSHELP.HLP
    check "$1: no DOSHELP.BAK" test ! -e DOSHELP.BAK
}

# ---- no new help file named
fresh
expect_streams "no name" 1 '' $'ERROR: You must include a new help filename\n' -- "$TOPICIN" /b-
expect_streams "no name, quiet" 1 '' $'TOPICIN ERROR!\nERROR: You must include a new help filename\n' -- "$TOPICIN" /Q+ /W-

# ---- the new help file cannot be opened
fresh
expect_streams "new file missing" 1 $'Modifying DOSHELP.HLP in \n' $'ERROR: File not found: C:\\NOPE.HLP\n' -- "$TOPICIN" nope
expect_streams "new file missing, quiet" 1 '' $'TOPICIN ERROR!\nERROR: File not found: C:\\NOPE.TXT\n' -- "$TOPICIN" NOPE.TXT /q
mkdir ADIR.HLP
expect_streams "new file is a directory" 1 $'Modifying DOSHELP.HLP in \n' $'ERROR: File not found: C:\\ADIR.HLP\n' -- "$TOPICIN" adir
untouched "new file missing"
check "new file missing: no DOSHELP.TMP" test ! -e DOSHELP.TMP

# ---- DOSHELP.HLP nowhere on the path, or not in the given directory
fresh
crlf NEW.HLP 'X' 'x'
mkdir -p WORK EMPTY
cd WORK || exit 1
expect_streams "not on the path" 1 '' $'ERROR: Could not find the DOSHELP.HLP file on the path\n' \
    env PATH="$SCRATCH/EMPTY:/usr/bin" "$TOPICIN" ..\\new
expect_streams "not on the path, quiet" 1 '' $'TOPICIN ERROR!\nERROR: Could not find the DOSHELP.HLP file on the path\n' \
    env PATH="" "$TOPICIN" ..\\new /Q
expect_streams "not in the given directory" 1 '' $'ERROR: File not found: C:\\EMPTY\\DOSHELP.HLP\n' -- "$TOPICIN" ..\\new C:\\EMPTY
expect_streams "given directory does not exist" 1 '' $'ERROR: File not found: C:\\NODIR\\DOSHELP.HLP\n' -- "$TOPICIN" ..\\new C:\\NODIR\\
expect_streams "given drive not mapped" 1 '' $'ERROR: File not found: Q:\\DOSHELP.HLP\n' -- "$TOPICIN" ..\\new Q:
check "not in the given directory: nothing made" test -z "$(ls ../EMPTY)"

# ---- 128 topics are accepted, a 129th is refused before anything is written
fresh
for i in $(seq 1 129); do printf 'T%03d\r\nTopic %d.\r\n\r\n' "$i" "$i"; done > "$REF/129.hlp"
head -c "$(( $(wc -c < "$REF/129.hlp") - $(printf 'T129\r\nTopic 129.\r\n\r\n' | wc -c) ))" "$REF/129.hlp" > M128.HLP
cp "$REF/129.hlp" M129.HLP
expect_streams "129 topics refused" 1 $'Modifying DOSHELP.HLP in \n' $'ERROR: Too many help entries in file (Max=128)\n' -- "$TOPICIN" m129
expect_streams "129 topics refused, quiet" 1 '' $'TOPICIN ERROR!\nERROR: Too many help entries in file (Max=128)\n' -- "$TOPICIN" m129 /q
untouched "129 topics"
check "129 topics: no DOSHELP.TMP" test ! -e DOSHELP.TMP
"$TOPICIN" m128 /q > /dev/null
check "128 topics accepted" test "$?" = 0 -a "$(grep -c '^T[0-9][0-9][0-9]     Topic' DOSHELP.HLP)" = 128

# ---- a joined text of 255 characters is accepted, 256 refused; the message
# names the topic as written
fresh
A200=$(printf 'a%.0s' $(seq 200))
crlf OK.HLP 'long' "$A200" "  $(printf 'b%.0s' $(seq 54))  "
crlf BAD.HLP 'first' 'fine' '' 'long' "$A200" "$(printf 'b%.0s' $(seq 55))"
expect_streams "text of 256 refused" 1 $'Modifying DOSHELP.HLP in \n' $'ERROR: Help text for long is too long (>255).\n' -- "$TOPICIN" bad
untouched "text of 256"
expect "text of 255 accepted" 0 $'Modifying DOSHELP.HLP in \nInstalling new topic: LONG\nNew topic installed.\n' -- "$TOPICIN" ok
check "text of 255: written whole" test "$(tr -d '\r\n ' < DOSHELP.HLP | grep -o 'LONGa*b*' | wc -c)" = $((4 + 254 + 1))

# ---- no topics at all
fresh
crlf NONE.HLP '@ only comments' '' '@ and empty lines' ''
: > EMPTY.HLP
printf '\x1aTOPIC\r\nafter the end of the file\r\n' > CTRLZ.HLP
for f in none empty ctrlz; do
    expect_streams "no entries: $f" 1 $'Modifying DOSHELP.HLP in \n' $'ERROR: No help entries!\n' -- "$TOPICIN" $f
done
untouched "no entries"

# ---- DOSHELP.TMP cannot be made
fresh
crlf NEW.HLP 'ZZZ' 'z'
mkdir DOSHELP.TMP
expect_streams "DOSHELP.TMP is a directory" 1 $'Modifying DOSHELP.HLP in \n' $'ERROR: Could not open DOSHELP.TMP\n' -- "$TOPICIN" new
untouched "DOSHELP.TMP is a directory"
mkdir SUB; cp "$REF/old.hlp" SUB/DOSHELP.HLP; : > SUB/DOSHELP.TMP; chmod a-w SUB/DOSHELP.TMP
expect_streams "DOSHELP.TMP read-only, quiet" 1 '' $'TOPICIN ERROR!\nERROR: Could not open SUB\\DOSHELP.TMP\n' -- "$TOPICIN" new SUB /q
check "DOSHELP.TMP read-only: SUB\\DOSHELP.HLP untouched" cmp -s "$REF/old.hlp" SUB/DOSHELP.HLP

# ---- a stale DOSHELP.TMP of an earlier run is overwritten
fresh
crlf NEW.HLP 'ZZZ' 'z'
printf 'left over from a run that failed\r\n%.0s' $(seq 100) > DOSHELP.TMP
expect "stale DOSHELP.TMP" 0 "" -- "$TOPICIN" new /q
crlf "$REF/want" '@ help' 'DIR      Lists files.' 'MEM      Shows memory.' 'ZZZ      z'
check "stale DOSHELP.TMP: new file" cmp -s "$REF/want" DOSHELP.HLP

# ---- failed file operations end with "Runtime error" and the DOS error code
# as status; DOSHELP.HLP stays the old text and no DOSHELP.TMP is left
fresh
crlf NEW.HLP 'ZZZ' 'z'
mkdir DOSHELP.BAK
expect_streams "backup cannot be made" 5 $'Modifying DOSHELP.HLP in \nInstalling new topic: ZZZ\n' $'Runtime error 5 renaming DOSHELP.$$$ to DOSHELP.BAK\n' -- "$TOPICIN" new
check "backup cannot be made: DOSHELP.HLP untouched" cmp -s "$REF/old.hlp" DOSHELP.HLP
check "backup cannot be made: no DOSHELP.TMP left" test ! -e DOSHELP.TMP
check "backup cannot be made: no partial backup left" test ! -e 'DOSHELP.$$$'
rmdir DOSHELP.BAK; : > DOSHELP.BAK; chmod a-w DOSHELP.BAK
expect_streams "backup read-only, quiet" 5 '' $'Runtime error 5 renaming DOSHELP.$$$ to DOSHELP.BAK\n' -- "$TOPICIN" new /q
check "backup read-only: DOSHELP.HLP untouched" cmp -s "$REF/old.hlp" DOSHELP.HLP
chmod u+w DOSHELP.BAK; rm DOSHELP.BAK
chmod a-w DOSHELP.HLP
expect_streams "DOSHELP.HLP read-only" 5 '' $'Runtime error 5 renaming DOSHELP.TMP to DOSHELP.HLP\n' -- "$TOPICIN" new /q /b-
check "DOSHELP.HLP read-only: untouched" cmp -s "$REF/old.hlp" DOSHELP.HLP
check "DOSHELP.HLP read-only: no DOSHELP.TMP left" test ! -e DOSHELP.TMP

finish
