#!/bin/bash
# topicin on an image whose write-back fails (strace injects EIO into each of
# its pwrite64 and fdatasync calls on the image in turn, on FAT16 and a
# dynamic VHD, with an earlier DOSHELP.BAK there): whatever step fails, the
# run ends with status
# 101, and every working file left on the image (DOSHELP.TMP, DOSHELP.$$$) is
# named once on standard error with the line the README gives:
#   Temporary file X:\DOSHELP.TMP could not be removed (DOS error 101): the next run removes it.
# No such line comes twice; the next run removes what is left and succeeds.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_tight_volume.bash"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
for tool in mkfs.fat mcopy fsck.fat strace qemu-img; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, strace, qemu-utils)"; exit 1; }
done
KINDS=${LEFT_BEHIND_KINDS:-fat16 vhd}

make_scratch
for kind in $KINDS; do
    enter_fixture "$kind" || continue
    strace -f -o calls.trace -P "$PWD/run.$EXT" -e trace=pwrite64,fdatasync ./run_topicin > /dev/null 2>&1
    bad=0; named=0; trials=0
    for call in pwrite64 fdatasync; do
        n=$(grep -c "$call(" calls.trace)
        for ((k = 1; k <= n; k++)); do
            trials=$((trials + 1))
            cp --sparse=always "pristine.$EXT" "run.$EXT"
            timeout 120 strace -f -o /dev/null -P "$PWD/run.$EXT" -e trace=$call \
                -e inject="$call:error=EIO:when=$k" ./run_topicin > out 2> err
            status=$?
            what="$kind, EIO on $call $k of $n"
            [ "$status" -eq 101 ] || { bad=$((bad + 1)); echo "$what: status $status"; }
            view_image
            for file in TMP '$$$'; do
                line="Temporary file X:\\DOSHELP.$file could not be removed (DOS error 101): the next run removes it."
                said=$(grep -c -F -x -- "$line" err)
                left=$(mdir -b -i view.img ::/ 2> /dev/null | grep -c -F -x "::/DOSHELP.$file")
                if [ "$said" -gt 1 ] || { [ "$left" -gt 0 ] && [ "$said" -ne 1 ]; }; then
                    bad=$((bad + 1)); echo "$what: DOSHELP.$file left $left, named $said times"; cat err
                fi
                named=$((named + said))
            done
            if ! ./run_topicin > again.out 2>&1; then
                bad=$((bad + 1)); echo "$what: the next run fails"; head -3 again.out
            fi
            view_image
            if mdir -b -i view.img ::/ 2> /dev/null | grep -q -e 'DOSHELP\.TMP$' -e 'DOSHELP\.\$\$\$$'; then
                bad=$((bad + 1)); echo "$what: the next run leaves a working file"
            fi
        done
    done
    echo "$kind: $trials writes and flushes failed in turn; working files named $named times"
    check "$kind: every working file left is named once, whatever write fails" test "$bad" -eq 0 -a "$named" -gt 0
done

finish
