#!/bin/bash
# topicin on a nearly full image (free space three times the help file, an
# earlier DOSHELP.BAK there) losing power after each of its writes in turn,
# on FAT12, FAT16, FAT32 and a dynamic VHD: the run's writes and flushes are
# recorded (strace dumps the data of every pwrite64 on the image), and for
# each write the image is rebuilt as a power cut right after it leaves it
# (power_cut_replay.pl: everything before the last flush, and of the writes
# since, each 512-byte sector or not, at random; two draws per cut). After
# every cut:
# - fsck.fat -n finds nothing but the allowed outcomes (lost clusters, FAT
#   copies that differ, a chain longer than its file), two clusters lost at
#   most; a VHD still opens, for vlst and for qemu-img;
# - DOSHELP.HLP is the whole old or the whole new text, and when it is the
#   new one DOSHELP.BAK is the old one;
# - a second run of the same command ends with status 0 in the space left,
#   with the new topics installed, no working file left and no damage of
#   its own.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_tight_volume.bash"
REPLAY="$(cd "$(dirname "$0")" && pwd)/power_cut_replay.pl"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
for tool in mkfs.fat mcopy fsck.fat strace qemu-img perl; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, strace, qemu-utils, perl)"; exit 1; }
done
KINDS=${POWER_CUT_KINDS:-fat12 fat16 fat32 vhd}
DRAWS=${POWER_CUT_DRAWS:-2}

make_scratch
for kind in $KINDS; do
    enter_fixture "$kind" || continue
    strace -f -o record.trace -P "$PWD/run.$EXT" -e trace=pwrite64,fdatasync,fsync -e write=all -e signal=none \
        ./run_topicin > /dev/null 2>&1
    check "$kind: the recorded run succeeds" test $? -eq 0
    view_image
    check "$kind: the recorded run installs the new text" test "$(mtype -i view.img ::/DOSHELP.HLP | md5sum)" = "$NEW_SUM"
    n=$(perl "$REPLAY" writes record.trace) || { check "$kind: the record can be read" false; continue; }
    # The replay of every write, without a cut, is the image the run left.
    perl "$REPLAY" settled record.trace "pristine.$EXT" whole.img
    cmp -s whole.img "run.$EXT"
    check "$kind: the replay of all $n writes is the image the run left" test $? -eq 0
    bad=0; finished=0; most_lost=0; trials=0
    for ((k = 0; k <= n; k++)); do
        for ((draw = 1; draw <= DRAWS; draw++)); do
            trials=$((trials + 1))
            what="$kind, power cut after write $k of $n (draw $draw)"
            perl "$REPLAY" replay record.trace "pristine.$EXT" "run.$EXT" "$k" "$((k * 100 + draw))"
            if [ "$EXT" = vhd ] && ! DOSDRIVE_X="$PWD/run.vhd" "$VLST" 'X:\' /nopause > vlst.out 2>&1; then
                bad=$((bad + 1)); echo "$what: vlst cannot open the VHD"; head -3 vlst.out; continue
            fi
            if judge_cut "$what" 2; then finished=$((finished + 1)); else bad=$((bad + 1)); fi
            [ "$CUT_LOST" -gt "$most_lost" ] && most_lost=$CUT_LOST
        done
    done
    echo "$kind: $n writes, $trials power cuts; second runs completed $finished; at most $most_lost clusters" \
         "of $CLUSTER bytes lost"
    check "$kind: every power cut leaves allowed damage, two clusters lost at most, and a second run completes" \
        test "$bad" -eq 0 -a "$finished" -eq "$trials"
done

finish
