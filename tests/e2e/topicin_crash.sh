#!/bin/bash
# topicin: killed (SIGKILL) at random moments while it replaces a large
# DOSHELP.HLP, many times over. Afterwards DOSHELP.HLP is always either the
# whole old text or the whole new one, and whenever it is the new one the
# backup DOSHELP.BAK is the whole old text.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
RUNS=${TOPICIN_CRASH_RUNS:-100}

make_scratch; REF=$SCRATCH
[ -d "$REF" ] || exit 1
# About 14 MB of help text: 100000 topics of two lines each.
awk 'BEGIN {
    printf "@ large help file\r\n"
    for (i = 0; i < 100000; i++)
        printf "T%06d   Topic number %d of a large help file for the crash test.\r\n         A continuation line of topic %d, padded to look real.\r\n", i, i, i
}' > "$REF/old.hlp"
printf 'T000500\r\nReplaced.\r\n\r\nT080000A\r\nBetween.\r\n\r\nZZZ\r\nLast.\r\n' > "$REF/new.hlp"

make_scratch; cd "$SCRATCH" || exit 1
reset_files() {
    rm -f DOSHELP.TMP DOSHELP.BAK
    cp "$REF/old.hlp" DOSHELP.HLP
    cp "$REF/new.hlp" NEW.HLP
}

# One whole run gives the new text and the time a run takes.
reset_files
start=$(date +%s%N)
"$TOPICIN" new /W- /Q+ > /dev/null
status=$?
elapsed_us=$(( ($(date +%s%N) - start) / 1000 ))
check "uninterrupted run succeeds" test "$status" = 0
OLD_SUM=$(md5sum < "$REF/old.hlp")
NEW_SUM=$(md5sum < DOSHELP.HLP)
check "uninterrupted run: new text differs from the old" test "$OLD_SUM" != "$NEW_SUM"
check "uninterrupted run: backup is the old text" test "$(md5sum < DOSHELP.BAK)" = "$OLD_SUM"
echo "one run takes ${elapsed_us} us; killing $RUNS runs at random moments"

kept_old=0; got_new=0; bad=0
for ((run = 1; run <= RUNS; run++)); do
    reset_files
    # Every other run is killed anywhere up to twice the usual time (a busy
    # machine runs slower), the rest near the end, where the files are swapped.
    random=$((RANDOM * 32768 + RANDOM))
    if ((run % 2)); then
        delay_us=$((random % (elapsed_us * 2 + 1)))
    else
        delay_us=$((elapsed_us * 6 / 10 + random % (elapsed_us * 6 / 10 + 1)))
    fi
    "$TOPICIN" new /W- /Q+ > /dev/null &
    pid=$!
    sleep "$(printf '%d.%06d' $((delay_us / 1000000)) $((delay_us % 1000000)))"
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    sum=$(md5sum < DOSHELP.HLP)
    if [ "$sum" = "$OLD_SUM" ]; then
        kept_old=$((kept_old + 1))
    elif [ "$sum" = "$NEW_SUM" ]; then
        got_new=$((got_new + 1))
        if [ "$(md5sum < DOSHELP.BAK)" != "$OLD_SUM" ]; then
            bad=$((bad + 1)); echo "run $run: new DOSHELP.HLP but DOSHELP.BAK is not the old text"
        fi
    else
        bad=$((bad + 1)); echo "run $run (killed after ${delay_us} us): DOSHELP.HLP is neither the old nor the new text"
    fi
done
echo "DOSHELP.HLP after the kills: old text $kept_old, new text $got_new, damaged $bad"
check "every killed run left a whole DOSHELP.HLP" test "$bad" = 0
check "runs killed both before and after the swap" test "$kept_old" -gt 0 -a "$got_new" -gt 0

# A run after a killed one overwrites the left-over DOSHELP.TMP and succeeds.
cp "$REF/old.hlp" DOSHELP.HLP
head -c 1000 "$REF/old.hlp" > DOSHELP.TMP
"$TOPICIN" new /W- /Q+ > /dev/null
check "run after a killed one succeeds" test "$?" = 0 -a "$(md5sum < DOSHELP.HLP)" = "$NEW_SUM"

finish
