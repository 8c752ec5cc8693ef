#!/bin/bash
# topicin on a nearly full image (free space three times the help file, an
# earlier DOSHELP.BAK there), killed before each of its writes in turn (strace
# injects SIGKILL into the n-th pwrite of the image), on FAT12, FAT16, FAT32
# and a dynamic VHD. After every cut:
# - fsck.fat -n finds nothing but the allowed outcomes (lost clusters, FAT
#   copies that differ, a chain longer than its file), and two clusters
#   lost at most, never a whole file's chain;
# - DOSHELP.HLP is the whole old or the whole new text, and when it is the
#   new one DOSHELP.BAK is the old one;
# - a second run of the same command ends with status 0 in the space left,
#   with the new topics installed, no DOSHELP.TMP or DOSHELP.$$$ left, and
#   no damage of its own.
# Every write of the run is cut, the final renames (DOSHELP.$$$ to .BAK,
# .TMP to .HLP) and the removals around them included. On FAT16 the same
# again with free space twice the help file, where the earlier backup makes
# room for the copy of the old text.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_tight_volume.bash"
# A sanitizer build's leak checker cannot run under ptrace (strace).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
for tool in mkfs.fat mcopy fsck.fat strace qemu-img; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, strace, qemu-utils)"; exit 1; }
done
KINDS=${SECOND_RUN_KINDS:-fat12 fat16 fat32 vhd fat16x2}

make_scratch
for kind in $KINDS; do
    enter_fixture "$kind" || continue
    strace -f -o calls.trace -P "$PWD/run.$EXT" -e trace=pwrite64 ./run_topicin > /dev/null 2>&1
    n=$(grep -c 'pwrite64(' calls.trace)
    check "$kind: the run writes to the image" test "$n" -gt 0
    # Two clusters at most: a new file's first cluster while it is linked to
    # the file's entry, a cluster or two while a chain is released.
    bound=2
    bad=0; finished=0; most_lost=0; new_after=0
    for ((k = 1; k <= n; k++)); do
        cp --sparse=always "pristine.$EXT" "run.$EXT"
        # The braces take the shell's note of the kill to /dev/null too.
        { timeout 120 strace -f -o /dev/null -P "$PWD/run.$EXT" -e trace=pwrite64 \
            -e inject="pwrite64:error=EIO:signal=KILL:when=$k" ./run_topicin > /dev/null; } 2> /dev/null
        what="$kind, killed before write $k of $n"
        if judge_cut "$what" "$bound"; then finished=$((finished + 1)); else bad=$((bad + 1)); fi
        [ "$CUT_LOST" -gt "$most_lost" ] && most_lost=$CUT_LOST
        new_after=$((new_after + CUT_NEW))
    done
    echo "$kind: $n writes cut; second runs completed $finished; new text in place after the cut $new_after;" \
         "at most $most_lost clusters of $CLUSTER bytes lost (bound $bound)"
    check "$kind: every cut leaves allowed damage, a few clusters lost at most, and a second run completes" \
        test "$bad" -eq 0 -a "$finished" -eq "$n"
    check "$kind: cuts both before and after the new text is in place" test "$new_after" -gt 0 -a "$new_after" -lt "$n"
done

finish
