#!/bin/bash
# topicin on an image drive, killed (SIGKILL) at random moments while it
# replaces a large DOSHELP.HLP: afterwards the image's DOSHELP.HLP is always
# the whole old text or the whole new one (the replacing rename never leaves
# neither), the backup is whole when the new text is in, and fsck.fat -n
# finds at worst lost clusters.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || { echo "mkfs.fat and mtools are needed"; exit $SKIP; }
RUNS=${IMAGE_CRASH_RUNS:-50}

make_scratch
cd "$SCRATCH" || exit 1
crash_fixture || { echo "cannot make the crash fixture"; exit 1; }

# fsck.fat -n output with nothing but lost clusters, or, for a file that
# was being written at the kill (DOSHELP.TMP, or the backup as DOSHELP.$$$
# or DOSHELP.BAK), a cluster chain longer than its size, which fsck.fat
# frees like lost clusters; or FAT copies that differ while each is intact,
# when the kill fell between their writes.
only_lost_clusters() {
    awk '
        /^fsck.fat / || /^Reclaimed [0-9]* unused cluster/ || /^Leaving filesystem unchanged/ { next }
        /^run.img: [0-9]* files, / || /^$/ || /^FATs differ but appear to be intact/ || /Using first FAT/ { next }
        /^\/DOSHELP\.(TMP|BAK|\$\$\$)$/ { writing = 1; next }
        writing && /^  File size is [0-9]* bytes, cluster chain length is > [0-9]* bytes\.$/ { next }
        writing && /^  Truncating file to [0-9]* bytes\.$/ { writing = 0; tails++; next }
        { bad = 1 }
        END { if (tails) print "tail" > "tails.out"; exit bad }' "$1"
}

span=""
for k in 1 2 3; do
    cp pristine.img run.img
    start=$(date +%s%N)
    DOSDRIVE_X="$SCRATCH/run.img" "$TOPICIN" new 'X:\' /W- /Q+ > /dev/null
    status=$?
    t=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds; the shortest of three runs
    if [ -z "$span" ] || [ "$t" -lt "$span" ]; then span=$t; fi
done
check "uninterrupted run succeeds" test "$status" = 0
OLD_SUM=$(md5sum < old.hlp)
NEW_SUM=$(mtype -i run.img ::/DOSHELP.HLP | md5sum)
check "uninterrupted run: new text differs from the old" test "$OLD_SUM" != "$NEW_SUM"
check "uninterrupted run: backup is the old text" test "$(mtype -i run.img ::/DOSHELP.BAK | md5sum)" = "$OLD_SUM"
fsck.fat -n run.img > /dev/null
check "uninterrupted run: fsck.fat clean" test $? -eq 0

kept_old=0; got_new=0; bad=0; tails=0
for run in $(seq 1 "$RUNS"); do
    cp pristine.img run.img
    # Every other run is killed anywhere up to twice the usual time (a busy
    # machine runs slower), the rest near the end, where the files are swapped.
    random=$((RANDOM * 32768 + RANDOM))
    if ((run % 2)); then
        delay=$((random % (span * 2 + 1)))
    else
        delay=$((span * 6 / 10 + random % (span * 6 / 10 + 1)))
    fi
    DOSDRIVE_X="$SCRATCH/run.img" "$TOPICIN" new 'X:\' /W- /Q+ > /dev/null &
    pid=$!
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    sum=$(mtype -i run.img ::/DOSHELP.HLP 2>/dev/null | md5sum)
    if [ "$sum" = "$OLD_SUM" ]; then
        kept_old=$((kept_old + 1))
    elif [ "$sum" = "$NEW_SUM" ]; then
        got_new=$((got_new + 1))
        if [ "$(mtype -i run.img ::/DOSHELP.BAK | md5sum)" != "$OLD_SUM" ]; then
            bad=$((bad + 1)); echo "run $run: new DOSHELP.HLP but DOSHELP.BAK is not the old text"
        fi
    else
        bad=$((bad + 1)); echo "run $run (killed after ${delay} us): DOSHELP.HLP is neither the old nor the new text"
    fi
    rm -f tails.out
    fsck.fat -n run.img > fsck.out 2>&1
    if [ $? -ne 0 ] && ! only_lost_clusters fsck.out; then
        bad=$((bad + 1)); echo "run $run (killed after ${delay} us): fsck.fat reports more than lost clusters"
        head -10 fsck.out
    fi
    [ -f tails.out ] && tails=$((tails + 1))
done
echo "DOSHELP.HLP after the kills over ${span} us: old text $kept_old, new text $got_new, damaged $bad;" \
     "a file being written longer in clusters than in size: $tails"
check "every killed run left a whole DOSHELP.HLP and at worst lost clusters" test "$bad" = 0
check "runs killed both before and after the swap" test "$kept_old" -gt 0 -a "$got_new" -gt 0

finish
