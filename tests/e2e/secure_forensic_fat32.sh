#!/bin/bash
# The secure delete seen by forensic tools on FAT32 volumes (512-byte and
# 4096-byte sectors): after vrem /secure, /secure=3 and /patterns, no deleted
# entry that fls finds carries a marker name (short or long), a size or a
# cluster, no marker is left anywhere in the image, fsck.fat is clean and
# every file outside the selection is byte-identical; an ordinary delete of
# the same tree leaves the markers readable.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat fsck.fat mcopy fls blkls istat fsstat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, sleuthkit)"; exit 1; }
done

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

source "$HERE/secure_helpers.bash"

# FAT32 images are sparse files formatted in place.
make_image() {  # IMAGE MKFS_OPTIONS... ; FILLER_KB (environment, optional)
    local img=$1; shift
    rm -f "$img"
    truncate -s "${SIZE_KB}K" "$img"
    mkfs.fat "$@" "$img" >/dev/null || exit 1
    if [ -n "${FILLER_KB:-}" ]; then
        head -c "${FILLER_KB}K" /dev/zero > "$WORK/filler.bin"
        mcopy -i "$img" "$WORK/filler.bin" ::/FILLER.BIN
    fi
    mcopy -s -i "$img" "$WORK/src/KEEP" "$WORK/src/ROOTKEEP.TXT" ::/
    mmd -i "$img" ::/X
    # An entry deleted earlier by another program, in a directory the walk works in.
    mcopy -i "$img" "$WORK/src/old.txt" ::/X/OLDZQX1.TXT
    mdel -i "$img" ::/X/OLDZQX1.TXT
    mcopy -s -i "$img" "$WORK/src/X/"* ::/X/
}

SIZE_KB=65536 volume_test "FAT32 64 MB" -F 32 -s 1
SIZE_KB=286720 volume_test "FAT32 280 MB, 4096-byte sectors" -F 32 -S 4096 -s 1

finish
