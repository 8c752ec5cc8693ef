#!/usr/bin/env bash
# A drive that cannot be written is refused by vrem before it asks anything,
# as one another program holds is: "Error on drive X: access denied" for an
# image without the owner's write permission (also for root), "write
# protected" for one on a read-only file system; status 1, the image as it
# was. vlst lists it as always, and a read-only image the run does not
# change blocks nothing.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy mdir; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools)"; exit $SKIP; }
done

make_scratch
mkdir "$SCRATCH/host"
export DOSDRIVE_C="$SCRATCH/host"
cd "$SCRATCH/host" || exit 1
printf 'one\r\n' > one.txt
: > a.txt
mkfs.fat -C "$SCRATCH/ro.img" 1440 > /dev/null
mcopy -i "$SCRATCH/ro.img" one.txt ::/ONE.TXT
mmd -i "$SCRATCH/ro.img" ::/SUB && mcopy -i "$SCRATCH/ro.img" one.txt ::/SUB/TWO.TXT
chmod a-w "$SCRATCH/ro.img"
export DOSDRIVE_X="$SCRATCH/ro.img"
BEFORE=$(md5sum < "$SCRATCH/ro.img")

DENIED=$'\nError on drive X: access denied\n'
for args in "X:\\ONE.TXT" "X:\\...|/verify=all" "X:\\SUB\\*.*|/verify=disabled" "X:\\ONE.TXT|/secure=3" \
    "X:\\SUB|/patterns=0|/list=all"; do
    IFS='|' read -r -a words <<<"$args"
    expect_streams_input "vrem ${words[*]} on a read-only image: refused before the question" yyyy 1 "" "$DENIED" \
        -- "$VREM" "${words[@]}"
done
check "the read-only image is as it was" test "$(md5sum < "$SCRATCH/ro.img")" = "$BEFORE"
check "vlst still lists it" bash -c '"$1" "X:\\SUB" /nopause /nofoot | grep -q "^two\.txt"' _ "$VLST"
# The drive is refused only for a run that changes it.
expect_streams "a run on C: with the read-only X: mapped" 0 $'\n1 files, 0 directories deleted.\n' "" \
    -- "$VREM" 'C:\A.TXT' /verify=disabled
check "C:\\A.TXT is gone" test ! -e a.txt

# A read-only file system: the image's own bits allow writing, the host
# does not. Mounting needs root; elsewhere this part is skipped (and said).
mkdir "$SCRATCH/ro_fs"
if mount -t tmpfs -o size=4m tmpfs "$SCRATCH/ro_fs" 2> /dev/null; then
    trap 'umount "$SCRATCH/ro_fs" 2> /dev/null; _cleanup' EXIT
    cp "$SCRATCH/ro.img" "$SCRATCH/ro_fs/disk.img" && chmod u+w "$SCRATCH/ro_fs/disk.img"
    if mount -o remount,ro "$SCRATCH/ro_fs"; then
        expect_streams_input "vrem on an image of a read-only file system" y 1 "" \
            $'\nError on drive X: write protected\n' -- env DOSDRIVE_X="$SCRATCH/ro_fs/disk.img" "$VREM" 'X:\ONE.TXT'
        check "the image there is as it was" test "$(md5sum < "$SCRATCH/ro_fs/disk.img")" = "$BEFORE"
    else
        echo "note: tmpfs could not be made read-only here; the read-only file system is not tried"
    fi
    umount "$SCRATCH/ro_fs"
else
    echo "note: mounting is not allowed here; the read-only file system is not tried"
fi
chmod u+w "$SCRATCH/ro.img"
finish
