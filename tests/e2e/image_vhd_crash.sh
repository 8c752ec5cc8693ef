#!/bin/bash
# topicin on a dynamic VHD, killed (SIGKILL) at random moments while it
# replaces a large DOSHELP.HLP, whose new copy makes the VHD allocate blocks
# at its end: afterwards the VHD still opens (for vlst and for qemu-img), the
# volume qemu-img converts out of it passes fsck.fat -n with at worst lost
# clusters or a chain longer than the file being written, and DOSHELP.HLP is
# the whole old text or the whole new one.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in qemu-img mkfs.fat mcopy fsck.fat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (qemu-utils, dosfstools, mtools)"; exit $SKIP; }
done
RUNS=${IMAGE_CRASH_RUNS:-40}

make_scratch
cd "$SCRATCH" || exit 1
crash_fixture || { echo "cannot make the crash fixture"; exit 1; }
qemu-img convert -f raw -O vpc -o subformat=dynamic pristine.img pristine.vhd || { echo "qemu-img failed"; exit 1; }

# fsck.fat -n output with nothing but lost clusters, a chain longer than the
# size of a file being written (DOSHELP.TMP, or the backup as DOSHELP.$$$ or
# DOSHELP.BAK), or FAT copies that differ while each is intact.
only_lost_clusters() {
    awk '
        /^fsck.fat / || /^Reclaimed [0-9]* unused cluster/ || /^Leaving filesystem unchanged/ { next }
        /^run.img: [0-9]* files, / || /^$/ || /^FATs differ but appear to be intact/ || /Using first FAT/ { next }
        /^\/DOSHELP\.(TMP|BAK|\$\$\$)$/ { writing = 1; next }
        writing && /^  File size is [0-9]* bytes, cluster chain length is > [0-9]* bytes\.$/ { next }
        writing && /^  Truncating file to [0-9]* bytes\.$/ { writing = 0; next }
        { bad = 1 }
        END { exit bad }' "$1"
}

span=""
for k in 1 2 3; do
    cp pristine.vhd run.vhd
    start=$(date +%s%N)
    DOSDRIVE_X="$SCRATCH/run.vhd" "$TOPICIN" new 'X:\' /W- /Q+ > /dev/null
    status=$?
    t=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds; the shortest of three runs
    if [ -z "$span" ] || [ "$t" -lt "$span" ]; then span=$t; fi
done
check "uninterrupted run succeeds" test "$status" = 0
check "uninterrupted run allocates blocks" test "$(stat -c %s run.vhd)" -gt "$(stat -c %s pristine.vhd)"
qemu-img convert -f vpc -O raw run.vhd run.img
OLD_SUM=$(md5sum < old.hlp)
NEW_SUM=$(mtype -i run.img ::/DOSHELP.HLP | md5sum)
check "uninterrupted run: new text differs from the old" test "$OLD_SUM" != "$NEW_SUM"
fsck.fat -n run.img > /dev/null
check "uninterrupted run: fsck.fat clean" test $? -eq 0

kept_old=0; got_new=0; bad=0; grown=0
for run in $(seq 1 "$RUNS"); do
    cp pristine.vhd run.vhd
    random=$((RANDOM * 32768 + RANDOM))
    # Every third run is killed early, around the first allocations; the
    # others anywhere up to twice the usual time, or near the swap.
    if ((run % 3 == 0)); then
        delay=$((random % (span / 10 + 1)))
    elif ((run % 2)); then
        delay=$((random % (span * 2 + 1)))
    else
        delay=$((span * 6 / 10 + random % (span * 6 / 10 + 1)))
    fi
    DOSDRIVE_X="$SCRATCH/run.vhd" "$TOPICIN" new 'X:\' /W- /Q+ > /dev/null &
    pid=$!
    sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
    kill -KILL "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
    [ "$(stat -c %s run.vhd)" -gt "$(stat -c %s pristine.vhd)" ] && grown=$((grown + 1))
    what="run $run (killed after ${delay} us)"
    if ! DOSDRIVE_X="$SCRATCH/run.vhd" "$VLST" 'X:\' /nopause > vlst.out 2>&1; then
        bad=$((bad + 1)); echo "$what: vlst cannot list the VHD:"; head -3 vlst.out; continue
    fi
    if ! qemu-img convert -f vpc -O raw run.vhd run.img 2> qemu.out || [ -s qemu.out ]; then
        bad=$((bad + 1)); echo "$what: qemu-img:"; head -3 qemu.out; continue
    fi
    sum=$(mtype -i run.img ::/DOSHELP.HLP 2>/dev/null | md5sum)
    if [ "$sum" = "$OLD_SUM" ]; then
        kept_old=$((kept_old + 1))
    elif [ "$sum" = "$NEW_SUM" ]; then
        got_new=$((got_new + 1))
    else
        bad=$((bad + 1)); echo "$what: DOSHELP.HLP is neither the old nor the new text"
    fi
    fsck.fat -n run.img > fsck.out 2>&1
    if [ $? -ne 0 ] && ! only_lost_clusters fsck.out; then
        bad=$((bad + 1)); echo "$what: fsck.fat reports more than lost clusters"
        head -10 fsck.out
    fi
done
echo "DOSHELP.HLP after the kills over ${span} us: old text $kept_old, new text $got_new, damaged $bad;" \
     "runs whose VHD had grown: $grown"
check "every killed run left a VHD that opens, a whole DOSHELP.HLP and at worst lost clusters" test "$bad" = 0
check "runs killed both before and after the swap" test "$kept_old" -gt 0 -a "$got_new" -gt 0
check "runs killed after a block was allocated" test "$grown" -gt 0

finish
