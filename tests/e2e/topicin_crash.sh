#!/bin/bash
# topicin: killed (SIGKILL) while it replaces DOSHELP.HLP, at every point
# where it changes the directory: before each file it creates, each write,
# each flush and each rename of an undisturbed run (strace stops the run
# there; the call itself is not made). Afterwards DOSHELP.HLP is always
# either the whole old text or the whole new one, whenever it is the new one
# the backup DOSHELP.BAK is the whole old text, and a run after a killed one
# completes the job.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
command -v strace > /dev/null || { echo "strace is needed (strace)"; exit $SKIP; }

make_scratch; REF=$SCRATCH
[ -d "$REF" ] || exit 1
# 300 topics of two lines each, about 40 KB.
awk 'BEGIN {
    printf "@ large help file\r\n"
    for (i = 0; i < 300; i++)
        printf "T%06d   Topic number %d of a large help file for the crash test.\r\n         A continuation line of topic %d, padded to look real.\r\n", i, i, i
}' > "$REF/old.hlp"
printf 'T000050\r\nReplaced.\r\n\r\nT000200A\r\nBetween.\r\n\r\nZZZ\r\nLast.\r\n' > "$REF/new.hlp"

make_scratch; cd "$SCRATCH" || exit 1
reset_files() {
    rm -f DOSHELP.TMP DOSHELP.BAK 'DOSHELP.$$$'
    cp "$REF/old.hlp" DOSHELP.HLP
    cp "$REF/new.hlp" NEW.HLP
}
CALLS=openat,creat,write,pwrite64,writev,pwritev,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat,ftruncate

# One whole run, traced: the new text, and the calls it makes.
reset_files
strace -o "$REF/trace" -e trace="$CALLS" "$TOPICIN" new /W- /Q+ > /dev/null
check "uninterrupted run succeeds" test "$?" = 0
OLD_SUM=$(md5sum < "$REF/old.hlp")
NEW_SUM=$(md5sum < DOSHELP.HLP)
check "uninterrupted run: new text differs from the old" test "$OLD_SUM" != "$NEW_SUM"
check "uninterrupted run: backup is the old text" test "$(md5sum < DOSHELP.BAK)" = "$OLD_SUM"

# The kill points: each call that changes a file or the directory, as
# "name ordinal" (the ordinal counts every call of that name, as strace's
# when= does). Opening a file only to read it changes nothing.
POINTS=$(awk '
    match($0, /^[a-z0-9]+\(/) {
        name = substr($0, 1, RLENGTH - 1); n[name]++
        if (name ~ /^(openat|creat)$/ && $0 !~ /O_CREAT|O_TRUNC/ && name != "creat") next
        print name, n[name]
    }' "$REF/trace")
count=$(wc -l <<<"$POINTS")
check "the run's changes are many kill points ($count)" test "$count" -ge 8
echo "killing the run before each of its $count changes"

kept_old=0; got_new=0; bad=0
while read -r name ordinal; do
    reset_files
    # (strace ends by the signal that ended topicin; the shell's notice of
    # it goes with the group's standard error.)
    { strace -o /dev/null -e trace="$name" -e inject="$name:signal=KILL:when=$ordinal" \
        "$TOPICIN" new /W- /Q+ > /dev/null; } 2> /dev/null
    status=$?
    sum=$(md5sum < DOSHELP.HLP)
    if [ "$status" -eq 0 ]; then
        bad=$((bad + 1)); echo "before $name #$ordinal: the run was not killed"
    elif [ "$sum" = "$OLD_SUM" ]; then
        kept_old=$((kept_old + 1))
    elif [ "$sum" = "$NEW_SUM" ]; then
        got_new=$((got_new + 1))
        if [ "$(md5sum < DOSHELP.BAK)" != "$OLD_SUM" ]; then
            bad=$((bad + 1)); echo "before $name #$ordinal: new DOSHELP.HLP but DOSHELP.BAK is not the old text"
        fi
    else
        bad=$((bad + 1)); echo "before $name #$ordinal: DOSHELP.HLP is neither the old nor the new text"
    fi
    # The next run completes the job, whatever the kill left.
    "$TOPICIN" new /W- /Q+ > /dev/null 2>&1
    again=$?
    if [ "$again" -ne 0 ] || [ "$(md5sum < DOSHELP.HLP)" != "$NEW_SUM" ] ||
        [ -e DOSHELP.TMP ] || [ -e 'DOSHELP.$$$' ]; then
        bad=$((bad + 1)); echo "before $name #$ordinal: the run after it did not complete the job (status $again)"
    fi
done <<<"$POINTS"
echo "DOSHELP.HLP after the kills: old text $kept_old, new text $got_new, damaged $bad"
check "every killed run left a whole DOSHELP.HLP" test "$bad" = 0
check "runs killed both before and after the swap" test "$kept_old" -gt 0 -a "$got_new" -gt 0

# A run after a killed one overwrites the left-over DOSHELP.TMP and succeeds.
cp "$REF/old.hlp" DOSHELP.HLP
head -c 1000 "$REF/old.hlp" > DOSHELP.TMP
"$TOPICIN" new /W- /Q+ > /dev/null
check "run after a killed one succeeds" test "$?" = 0 -a "$(md5sum < DOSHELP.HLP)" = "$NEW_SUM"

finish
