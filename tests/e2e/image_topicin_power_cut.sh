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
    mkdir "$SCRATCH/$kind" && cd "$SCRATCH/$kind" || exit 1
    if ! tight_fixture "$kind" > fixture.out 2>&1; then
        check "$kind: the fixture" false; cat fixture.out; continue
    fi
    cp --sparse=always "pristine.$EXT" "run.$EXT"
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
            view_image
            fsck.fat -n view.img > fsck.out 2>&1
            if ! judge_fsck fsck.out; then
                bad=$((bad + 1)); echo "$what: fsck.fat finds damage"; head -8 fsck.out; continue
            fi
            lost=$LOST
            [ "$lost" -gt "$most_lost" ] && most_lost=$lost
            [ "$lost" -le 2 ] || { bad=$((bad + 1)); echo "$what: $lost clusters lost"; }
            hlp=$(mtype -i view.img ::/DOSHELP.HLP 2> /dev/null | md5sum)
            bak=$(mtype -i view.img ::/DOSHELP.BAK 2> /dev/null | md5sum)
            if [ "$hlp" = "$NEW_SUM" ]; then
                [ "$bak" = "$OLD_SUM" ] || { bad=$((bad + 1)); echo "$what: new DOSHELP.HLP, but DOSHELP.BAK is not the old text"; }
            elif [ "$hlp" != "$OLD_SUM" ]; then
                bad=$((bad + 1)); echo "$what: DOSHELP.HLP is neither the old nor the new text"
            fi
            run_topicin > again.out 2>&1
            status=$?
            view_image
            fsck.fat -n view.img > fsck.out 2>&1
            judge_fsck fsck.out; fsck_ok=$?
            left=$(mdir -b -i view.img ::/ 2> /dev/null | grep -c -e 'DOSHELP\.TMP$' -e 'DOSHELP\.\$\$\$$')
            hlp=$(mtype -i view.img ::/DOSHELP.HLP 2> /dev/null | md5sum)
            if [ "$status" -ne 0 ] || [ "$fsck_ok" -ne 0 ] || [ "$LOST" -gt "$lost" ] || [ "$left" -ne 0 ] ||
                [ "$hlp" != "$NEW_SUM" ]; then
                bad=$((bad + 1))
                echo "$what: the second run: status $status, fsck $fsck_ok, lost $lost then $LOST, working files left $left"
                head -3 again.out; head -5 fsck.out
            else
                finished=$((finished + 1))
            fi
        done
    done
    echo "$kind: $n writes, $trials power cuts; second runs completed $finished; at most $most_lost clusters" \
         "of $CLUSTER bytes lost"
    check "$kind: every power cut leaves allowed damage, two clusters lost at most, and a second run completes" \
        test "$bad" -eq 0 -a "$finished" -eq "$trials"
done

finish
